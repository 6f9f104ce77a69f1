#pragma once
// A run that was killed while it held a lock of the config folder, for real: this test program
// is started again to run only the calling test, which then takes the lock and waits, and is
// killed with SIGKILL once it holds it. The lock file it leaves names a process that is gone.
//
// The calling test starts with `if (HoldLockIfAsked()) return;`.

#include "web/ConfigFileLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

inline constexpr char kHoldLockVariable[] = "CORVANE_TEST_HOLD_LOCK";

// In the started copy: takes the lock of the file the variable names, says so and waits to be
// killed. False in the test's own run.
inline bool HoldLockIfAsked() {
    const QString file = qEnvironmentVariable(kHoldLockVariable);
    if (file.isEmpty()) return false;
    ConfigFileLock lock(file, 5000);
    std::printf(lock.Held() ? "held\n" : "not held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return true;
}

// Leaves the lock of `filePath` as a run killed while holding it would. False when the copy
// did not get to hold it.
inline bool LeaveLockOfAKilledRun(const QString& filePath) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "corvane_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess holder;
    holder.setProgram(QCoreApplication::applicationFilePath());
    holder.setArguments({QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kHoldLockVariable), filePath);
    holder.setProcessEnvironment(env);
    holder.start();
    if (!holder.waitForStarted(10000)) return false;
    QByteArray said;
    // gtest prints its own lines first.
    while (!said.contains("held\n") && holder.waitForReadyRead(20000))
        said += holder.readAllStandardOutput();
    const bool held = said.contains("\nheld\n");
    holder.kill(); // SIGKILL: nothing of the program runs any more, the lock file stays
    holder.waitForFinished(10000);
    return held && QFile::exists(filePath + QStringLiteral(".lock"));
}
