#pragma once

#include "tr.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QRegularExpression>
#include <QString>

/*
 * The parameters of the core's barcode and marking-code scan (dialog
 * events 81 and 82), a value carried in the event argument "params".
 */
struct ScanBarcodeParams
{
    tr::Tr title;
    tr::Tr text;
    tr::Tr errorText;
    // A scanned code must match one of these whole; none: any code.
    QList<QRegularExpression> checkPatterns;
    // A picture shown with the scan; empty: none.
    QString pictureFile;
    // The customer may go on without a marking code (the OK button).
    bool continueWithoutMark = false;
    tr::Tr okButton;
    tr::Tr cancelButton;
    // A marking code is scanned, not a barcode.
    bool mark = false;
    int number = 6;
    // Kinds of data accepted (EInput::Type flags).
    int dataTypeMask = 3;
    // "barcode": the GTIN that a marking code must carry.
    QHash<QString, QString> texts;
    bool checkExcise = true;
};

Q_DECLARE_METATYPE(ScanBarcodeParams)
