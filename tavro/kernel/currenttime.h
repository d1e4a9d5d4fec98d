#pragma once

#include <QDateTime>

// The core's clock, made through MockFactory<CurrentTime>::creator so that
// tests can set the time.
class CurrentTime
{
public:
    virtual ~CurrentTime() = default;
    virtual QDateTime currentDateTime() const { return QDateTime::currentDateTime(); }
};
