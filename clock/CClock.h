#pragma once

#include "platform/colors.h"

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class QTimer;

// An analog clock face: twelve raised marks, an hour and a minute hand and an optional second
// hand, showing the local time of day shifted by an hour and a minute offset. The clock owns a
// one-second timer and raises OnSecond, OnMinute and OnHour from it, with itself as the sender.
//
// The colours are TColor values declared as uint, so that a .ui layout sets them either as
// <uInt>4278190086</uInt> or as <number>-16777210</number> (the same clWindowFrame as a signed
// 32-bit number; uic passes it to the uint setter unchanged).
class TClock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint ClkArrowColor READ ClkArrowColor WRITE WriteClkArrowColor)
    Q_PROPERTY(uint ClkFaceColor READ ClkFaceColor WRITE WriteClkFaceColor)
    Q_PROPERTY(int DifHour READ DifHour WRITE WriteDifHour)
    Q_PROPERTY(int DifMinute READ DifMinute WRITE WriteDifMinute)
    Q_PROPERTY(bool SecArrow READ SecArrow WRITE WriteSecArrow)

public:
    // The shown time. Hour runs 0 to 35 (no wrap at 24; the dial only uses it modulo 12).
    struct TShownTime {
        uint16_t Hour;
        uint16_t Minute;
        uint16_t Second;
    };
    // Gives the local time of day as a fraction of a day (0 midnight, 0.5 noon).
    using TTimeSource = std::function<double()>;

    explicit TClock(QWidget* parent = nullptr);

    TColor ClkArrowColor() const { return FClkArrowColor; }
    TColor ClkFaceColor() const { return FClkFaceColor; }
    int DifHour() const { return FDifHour; }
    int DifMinute() const { return FDifMinute; }
    bool SecArrow() const { return FSecArrow; }

    // Colours and SecArrow repaint later; the offsets (reduced by the truncating remainder, so
    // they keep their sign) redraw the hands at once.
    void WriteClkArrowColor(TColor value);
    void WriteClkFaceColor(TColor value);
    void WriteDifHour(int value);
    void WriteDifMinute(int value);
    void WriteSecArrow(bool value);

    // The setter names uic calls for the properties a .ui sets.
    void setClkArrowColor(TColor value) { WriteClkArrowColor(value); }
    void setClkFaceColor(TColor value) { WriteClkFaceColor(value); }
    void setDifHour(int value) { WriteDifHour(value); }
    void setDifMinute(int value) { WriteDifMinute(value); }
    void setSecArrow(bool value) { WriteSecArrow(value); }

    // Where the clock reads the time; an empty function restores the system clock.
    void SetTimeSource(TTimeSource source);

    // The shown time for a local time of day, with the current offsets.
    TShownTime GetAdjustedTime(double time) const;

public slots:
    // One tick of the clock's timer.
    void TimerTick();

signals:
    void OnSecond(QObject* Sender);
    void OnMinute(QObject* Sender);
    void OnHour(QObject* Sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Paint(QPainter& canvas);
    void PrepareFace();
    void DrawFace();
    void DrawTicks();
    void DrawTick(const QRect& square);
    void DrawHands();
    void DrawHand(QPainter& canvas, int width, double angle, double factor);
    void Invalidate();

    QTimer* FTimer;
    QPen FHandPen;
    QImage FFace;
    QPoint FFaceCentre;
    int32_t FRadius = 0;
    int32_t FTickSize = 0;
    double FLastTick = 0;
    bool FSecArrow = true;
    TColor FClkArrowColor = clBlack;
    TColor FClkFaceColor = clBtnFace;
    int32_t FDifHour = 0;
    int32_t FDifMinute = 0;
    TTimeSource FTimeSource;

    // Qt puts pixels on a widget only inside its paint event, so a redraw of the hands keeps its
    // finished image and asks for a synchronous repaint that just shows it. A repaint Qt or
    // the clock itself has asked for (FRepaintPending) may be merged into that same paint event;
    // then it runs as the full paint.
    QPainter* FPainting = nullptr;
    QImage FHands;
    bool FHandsPending = false;
    bool FRepaintPending = true;
};
