#pragma once

#include "tr.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QRegularExpression>
#include <QString>

/*
 * The parameters of the core's barcode and marking-code scans (dialog
 * events 81 and 82, argument "params"), in the core's order with its
 * defaults.
 */
struct ScanBarcodeParams
{
    tr::Tr title;
    tr::Tr text;
    tr::Tr errorText;
    QList<QRegularExpression> checkPatterns;
    QString pictureFile;
    bool continueWithoutMark = false;
    tr::Tr okButton;
    tr::Tr cancelButton;
    bool mark = false;
    int number = 6;
    int dataTypeMask = 3;
    QHash<QString, QString> texts;
    bool finalFlag = true;
};

Q_DECLARE_METATYPE(ScanBarcodeParams)
