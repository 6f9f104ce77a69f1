#pragma once
// The small windows behind the help entries: how prefixes and suffixes name files and
// folders (前后缀说明), the version and build (版本信息), and a folder or address shown
// to copy where the desktop has no program to open it.

#include <QDialog>

class QLineEdit;
class QPushButton;

// "前后缀说明": the placeholders ?1..?8 and the naming rules.
class NamingHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit NamingHelpDialog(QWidget* parent = nullptr);
    QString Text() const { return text_; }

private:
    QString text_;
};

// "版本信息": the program's version and what it was built with.
class VersionDialog : public QDialog {
    Q_OBJECT
public:
    explicit VersionDialog(QWidget* parent = nullptr);
    QString Text() const { return text_; }

private:
    QString text_;
};

// The lines of the version dialog: version, Qt (running and built with), libcurl, zlib.
QString BuildInfoText();

// A folder or an address the desktop could not open, in a field to select and copy.
class CopyBox : public QDialog {
    Q_OBJECT
public:
    CopyBox(const QString& what, const QString& target, QWidget* parent = nullptr);
    QLineEdit* Field() const { return field_; }
    QPushButton* CopyButton() const { return copy_; }

private:
    QLineEdit* field_ = nullptr;
    QPushButton* copy_ = nullptr;
};
