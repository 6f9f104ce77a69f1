#pragma once
// The web layer's log category (debug lines have no visible effect; warnings name a host, never
// a query or a password).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)
