#pragma once

#include <QSharedPointer>

#include <functional>

/*
 * The replaceable maker of a logic service: creator() returns a new shared
 * instance, by default of the service type itself. Calling an emptied
 * creator throws std::bad_function_call.
 */
template <typename T>
class MockFactory
{
public:
    static std::function<QSharedPointer<T>()> creator;

    static QSharedPointer<T> defaultCreator() { return QSharedPointer<T>(new T); }
    static void reset() { creator = &MockFactory<T>::defaultCreator; }
};

template <typename T>
std::function<QSharedPointer<T>()> MockFactory<T>::creator = &MockFactory<T>::defaultCreator;
