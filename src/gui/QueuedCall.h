#pragma once
// The engine tells the window's objects of a run on its own threads, and goes on without
// waiting: what it says is done on the object's own thread on its turn. Queued even when the
// caller is on that thread already, so the calls keep the order they were made in.

#include <QMetaObject>
#include <QObject>

#include <utility>

template <typename F> void QueueOn(QObject* receiver, F&& f) {
    QMetaObject::invokeMethod(receiver, std::forward<F>(f), Qt::QueuedConnection);
}
