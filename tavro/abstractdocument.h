#pragma once

#include <QObject>

namespace EDocument {
enum Status : int { CLOSED = 0, OPEN = 1, ORDER = 7 };
}

/*
 * A document of the core: a receipt, a return and so on. The stand-in's
 * document model grows from here.
 */
class AbstractDocument : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDocument(int type = 1, QObject *parent = nullptr);

    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }
    EDocument::Status getStatus() const { return m_status; }
    void setStatus(EDocument::Status status) { m_status = status; }
    bool isOpen() const { return m_status != EDocument::CLOSED; }

private:
    int m_type;
    EDocument::Status m_status = EDocument::CLOSED;
};
