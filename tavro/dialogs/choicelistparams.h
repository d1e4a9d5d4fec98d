#pragma once

#include "tr.h"

#include <QMetaType>
#include <QVariantList>

/*
 * The parameters of the core's choice from a list (dialog event 134), a
 * value carried in the event argument "params". Each row is a QVariantList
 * of cell values; the answer is the chosen row's index in `rows`.
 */
struct ChoiceListParams
{
    tr::Tr title;
    QVariantList rows;
    // The column that the list is filtered by; -1 for none.
    int filterColumn = -1;
    // Indexes of the rows that every filter keeps.
    QVariantList alwaysListed;
};

Q_DECLARE_METATYPE(ChoiceListParams)
