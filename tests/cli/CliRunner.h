#pragma once
// corvane-cli run as a user runs it: a separate process from the build tree, without a
// terminal and without the environment's proxies, with its exit status and output.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <ostream>

inline void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_cli";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

inline QString CliProgram() {
    QString dir = qEnvironmentVariable("CORVANE_BIN_DIR");
    if (dir.isEmpty()) // run by hand from the build tree: tests/test_cli beside src/
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -3) +
              QStringLiteral("/src");
    return dir + QStringLiteral("/corvane-cli");
}

struct CliResult {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.exitCode << "\n--- stdout\n"
              << r.out.toStdString() << "--- stderr\n"
              << r.err.toStdString();
}

// A home of the test program's own: no run may write into the real home of whoever runs the tests.
inline QString TestHome() {
    static const QTemporaryDir home(QDir::temp().filePath(QStringLiteral("corvane-test-home-XXXXXX")));
    return home.path();
}

inline QProcessEnvironment CleanEnvironment() {
    EnsureApplication();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the proxy the test names may carry requests.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QLatin1String(name));
    const QString home = TestHome();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.remove(QStringLiteral("CORVANE_CONFIG_DIR"));
    // The program's own words in English, whatever the locale of the machine.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

// Runs the program in workDir with the environment given; questions get the default answer.
// input: what standard input gives before it ends.
inline CliResult RunCliWith(const QStringList& args, const QString& workDir, const QProcessEnvironment& env,
                            int timeoutMs = 120000, const QByteArray& input = QByteArray()) {
    EnsureApplication();
    QProcess process;
    process.setProgram(CliProgram());
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(env);
    process.start();
    CliResult result;
    if (!process.waitForStarted(10000)) return result;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel(); // no terminal, no answers
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs the program in workDir, which is also its configuration folder (CORVANE_CONFIG_DIR), so
// that every test has settings of its own; questions get the default answer.
inline CliResult RunCli(const QStringList& args, const QString& workDir, int timeoutMs = 120000) {
    QProcessEnvironment env = CleanEnvironment();
    env.insert(QStringLiteral("CORVANE_CONFIG_DIR"), workDir);
    return RunCliWith(args, workDir, env, timeoutMs);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under a folder, hidden ones too (relative name -> content).
inline std::map<QString, QByteArray> Tree(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[QDir(root).relativeFilePath(path)] = ReadFile(path);
    }
    return tree;
}
