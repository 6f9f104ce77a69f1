#pragma once
// What the window tests share: one sample service for the whole run (the login
// window's browser takes its proxy once, when it starts), waiting while the
// window's events flow, and small pictures made on the spot.

#include <QByteArray>
#include <QString>
#include <functional>

class SampleService;

namespace guitest {

// Started on first use; every request of the program and of the browser goes through it.
SampleService& Sample();

// Processes the window's events until done() holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// A PNG picture of the given size in one colour.
QByteArray PictureBytes(int width, int height, unsigned rgb = 0x3366cc);

// Whether the embedded browser can show pages here; the reason when not.
bool BrowserUsable(QString* why);

} // namespace guitest
