#pragma once
// The run's progress in the desktop's tray while the window is minimised or hidden: an icon
// whose tip tells the pictures done of those known; a click brings the window back. Nothing
// shows while the window is in sight or no run goes, or where the desktop has no tray.

#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

class RunTray : public QObject {
    Q_OBJECT
public:
    explicit RunTray(QWidget* window);

    // What the window knows now: whether a download runs, whether the window is out of sight,
    // and the run's pictures done of those known.
    void Update(bool running, bool away, int done, int known);
    // Whether the icon is meant to show (it shows where the desktop has a tray).
    bool Wanted() const { return wanted_; }
    QString ToolTip() const { return tip_; }

private:
    QWidget* window_;
    QSystemTrayIcon* icon_ = nullptr;
    bool wanted_ = false;
    QString tip_;
};

// "Corvane：已下载12/40张" (known 0: "Corvane：正在下载").
QString TrayProgressText(int done, int known);
