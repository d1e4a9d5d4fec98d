#pragma once

#include <QMetaType>

/*
 * A selector of a document's position: kind 1 with an index selects the
 * position at that index; the default (kind 0, index -1) selects none.
 */
struct Position
{
    enum Kind : int { None = 0, Goods = 1 };

    Position() = default;
    Position(int kind, int index) : kind(kind), index(index) {}

    bool isNull() const { return kind == None || index < 0; }
    bool operator==(const Position &other) const { return kind == other.kind && index == other.index; }

    int kind = None;
    int index = -1;
};

Q_DECLARE_METATYPE(Position)
