#pragma once

// The core's scripted discount system.
class PythonDiscountSystem
{
public:
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    bool m_enabled = true;
};
