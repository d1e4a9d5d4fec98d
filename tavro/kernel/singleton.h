#pragma once

/*
 * One lazily created instance per service type. The first caller of
 * getInstance() creates it with the default constructor. Main thread only.
 * Tests may replace or drop an instance (see tests/support).
 */
template <typename T>
class Singleton
{
public:
    static T *instance;

    static T *getInstance()
    {
        if (!instance)
            instance = new T;
        return instance;
    }

    // Deletes the instance; the next getInstance() creates a fresh one.
    static void reset()
    {
        T *old = instance;
        instance = nullptr;
        delete old;
    }
};

template <typename T>
T *Singleton<T>::instance = nullptr;
