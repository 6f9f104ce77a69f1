#pragma once
// The sample NetEase owner the demo mode starts with (served by the sample service).

#include <QString>

inline QString DemoNeteaseAddress() { return QStringLiteral("http://photo.163.com/corvane_demo/"); }
