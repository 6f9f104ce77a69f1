#include "RunTray.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

QString TrayProgressText(int done, int known) {
    if (known <= 0) return QStringLiteral("Corvane：正在下载");
    return QStringLiteral("Corvane：已下载%1/%2张").arg(done).arg(known);
}

RunTray::RunTray(QWidget* window) : QObject(window), window_(window) {}

void RunTray::Update(bool running, bool away, int done, int known) {
    wanted_ = running && away;
    tip_ = wanted_ ? TrayProgressText(done, known) : QString();
    if (!wanted_) {
        if (icon_) icon_->hide();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!icon_) {
        icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        connect(icon_, &QSystemTrayIcon::activated, this, [this] {
            window_->showNormal();
            window_->raise();
            window_->activateWindow();
        });
    }
    icon_->setToolTip(tip_);
    icon_->show();
}
