#pragma once

// The core's logic of documents; reached through MockFactory<DocumentLogic>.
class DocumentLogic
{
public:
    virtual ~DocumentLogic() = default;

    // Self-service operation: the core opens documents and shifts on its own.
    virtual void setSelfService(bool on) { s_selfService = on; }
    static bool isSelfService() { return s_selfService; }

private:
    static inline bool s_selfService = false;
};
