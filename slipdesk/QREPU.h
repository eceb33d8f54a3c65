#pragma once

// Qt includes
#include <QWidget>

class TQRBand;
class TQuickRep;

// The report window: never shown, it carries the report of one slip, whose labels keep their
// captions and positions from one print to the next.
class TQRFM : public QWidget {
    Q_OBJECT
public:
    explicit TQRFM(QWidget* parent = nullptr);
    ~TQRFM() override;

    TQuickRep* QREP;
    TQRBand* QRBAND;
};

extern TQRFM* QRFM;
