#include "clock/CClock.h"

#include "platform/errors.h"

#include <QEvent>
#include <QPainter>
#include <QTime>
#include <QTimer>

#include <cmath>

namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;
constexpr double MSecsPerDay = 86400000.0;

double SystemTimeOfDay()
{
    return QTime::currentTime().msecsSinceStartOfDay() / MSecsPerDay;
}

// Angles are radians clockwise from 12 o'clock. They are worked out in extended precision and
// rounded once to a double: plain double steps give the double just below for some positions,
// which moves some of the marks by a pixel.
double SixtiethAngle(uint16_t position)
{
    return double(static_cast<long double>(2 * position) * Pi / 60);
}

double HourAngle(uint16_t hour, uint16_t minute)
{
    return double(static_cast<long double>(SixtiethAngle(minute)) / 12
                  + static_cast<long double>(2 * (hour % 12)) * Pi / 12);
}

// Each coordinate is truncated toward zero on its own before the centre is added, so marks
// symmetric on paper need not land symmetric on the pixels.
QPoint PointAt(QPoint centre, double angle, double length)
{
    const long double a = angle;
    const long double l = length;
    return QPoint(centre.x() + int(std::trunc(std::sin(a) * l)), centre.y() + int(std::trunc(std::cos(a) * -l)));
}

} // namespace

TClock::TClock(QWidget* parent)
    : QWidget(parent)
    , FTimer(new QTimer(this))
    // Round ends: a wide hand ends in a tip that covers its end point in every direction.
    , FHandPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
    , FTimeSource(SystemTimeOfDay)
{
    resize(66, 66);
    // Blank until the first paint builds the real face.
    FFace = QImage(width(), height(), QImage::Format_RGB32);
    FFace.fill(Qt::white);

    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TClock::TimerTick);
    FTimer->start();
    if (!FTimer->isActive())
        throw Exception("Not enough timers available");
}

void TClock::WriteClkArrowColor(TColor value)
{
    FClkArrowColor = value;
    Invalidate();
}

void TClock::WriteClkFaceColor(TColor value)
{
    FClkFaceColor = value;
    Invalidate();
}

void TClock::WriteDifHour(int value)
{
    FDifHour = value % 12;
    DrawHands();
}

void TClock::WriteDifMinute(int value)
{
    FDifMinute = value % 60;
    DrawHands();
}

void TClock::WriteSecArrow(bool value)
{
    FSecArrow = value;
    FLastTick = 0;
    Invalidate();
}

void TClock::SetTimeSource(TTimeSource source)
{
    FTimeSource = source ? std::move(source) : TTimeSource(SystemTimeOfDay);
}

TClock::TShownTime TClock::GetAdjustedTime(double time) const
{
    // To the nearest millisecond first: a fraction of a day is seldom exact, and 10:00:00 must
    // not decode as 9:59:59.999.
    const long long msecs = std::llround(time * MSecsPerDay);
    const int32_t hh = int32_t(msecs / 3600000);
    const int32_t mm = int32_t(msecs / 60000 % 60);
    const int32_t ss = int32_t(msecs / 1000 % 60);

    int32_t total = hh * 60 + mm + FDifHour * 60 + FDifMinute;
    if (total < 0)
        total += 1440;
    return {uint16_t(total / 60), uint16_t(total % 60), uint16_t(ss)};
}

void TClock::TimerTick()
{
    const TShownTime now = GetAdjustedTime(FTimeSource());
    const TShownTime last = GetAdjustedTime(FLastTick);
    emit OnSecond(this);
    if (last.Second > now.Second)
        emit OnMinute(this);
    if (last.Minute > now.Minute)
        emit OnHour(this);
    // Read again: the handlers above may have taken a while.
    FLastTick = FTimeSource();
    if (FSecArrow || last.Second > now.Second)
        DrawHands();
}

void TClock::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    if (FHandsPending && !FRepaintPending) {
        canvas.drawImage(0, 0, FHands);
        return;
    }
    FRepaintPending = false;
    Paint(canvas);
}

// Qt repaints the clock after each of these on its own; a redraw of the hands that comes
// before that repaint must not stand in for it.
void TClock::resizeEvent(QResizeEvent* event)
{
    FRepaintPending = true;
    QWidget::resizeEvent(event);
}

void TClock::showEvent(QShowEvent* event)
{
    FRepaintPending = true;
    QWidget::showEvent(event);
}

void TClock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        FRepaintPending = true;
    QWidget::changeEvent(event);
}

void TClock::Invalidate()
{
    FRepaintPending = true;
    update();
}

void TClock::Paint(QPainter& canvas)
{
    PrepareFace();
    DrawFace();
    FLastTick = 0;
    FPainting = &canvas;
    DrawHands();
    FPainting = nullptr;
}

void TClock::PrepareFace()
{
    FFace = QImage(width(), height(), QImage::Format_RGB32);
    FFaceCentre = QPoint(width() / 2, height() / 2);
    FRadius = qMin(FFaceCentre.x(), FFaceCentre.y());
    FTickSize = FRadius / 8;
    if (FTickSize < 6)
        FTickSize = 6;
    FRadius = FRadius - (FTickSize + 2);
}

void TClock::DrawFace()
{
    FFace.fill(ColorToQColor(FClkFaceColor, palette()));
    DrawTicks();
}

void TClock::DrawTicks()
{
    const int half = FTickSize / 2;
    const double r = FRadius + half;
    for (uint16_t v = 0; v < 56; v += 5) {
        const QPoint p = PointAt(FFaceCentre, SixtiethAngle(v), r);
        // Squares as left, top, right, bottom with the right and bottom edges exclusive.
        const int reach = v % 15 == 0 ? half : 2;
        DrawTick(QRect(QPoint(p.x() - reach, p.y() - reach), QPoint(p.x() + reach - 1, p.y() + reach - 1)));
    }
}

void TClock::DrawTick(const QRect& square)
{
    if (FFace.isNull())
        return;
    const QColor highlight = ColorToQColor(clBtnHighlight, palette());
    const QColor shadow = ColorToQColor(clBtnShadow, palette());
    QPainter canvas(&FFace);
    // A raised frame one pixel wide: light left column and top row, dark right column and
    // bottom row, the top-right and bottom-left corners dark too.
    canvas.fillRect(square.left(), square.top(), 1, square.height() - 1, highlight);
    canvas.fillRect(square.left(), square.top(), square.width() - 1, 1, highlight);
    canvas.fillRect(square.right(), square.top(), 1, square.height(), shadow);
    canvas.fillRect(square.left(), square.bottom(), square.width(), 1, shadow);
}

void TClock::DrawHands()
{
    FHandPen.setColor(ColorToQColor(FClkArrowColor, palette()));
    QImage hands(width(), height(), QImage::Format_RGB32);
    if (hands.isNull())
        return; // a clock with no area shows nothing
    if (FFace.isNull())
        hands.fill(Qt::white);
    {
        QPainter canvas(&hands);
        // Scaled when the clock was resized after the last paint; the repaint rebuilds it.
        canvas.drawImage(hands.rect(), FFace);
        const TShownTime shown = GetAdjustedTime(FTimeSource());
        if (FSecArrow)
            DrawHand(canvas, 1, SixtiethAngle(shown.Second), 1.0);
        DrawHand(canvas, 3, SixtiethAngle(shown.Minute), 0.95);
        DrawHand(canvas, 6, HourAngle(shown.Hour, shown.Minute), 0.6);
    }

    if (FPainting) {
        FPainting->drawImage(0, 0, hands);
        return;
    }
    // Shown at once, in one piece; a hidden clock simply shows nothing.
    FHands = hands;
    FHandsPending = true;
    repaint();
    FHandsPending = false;
    FHands = QImage();
}

void TClock::DrawHand(QPainter& canvas, int width, double angle, double factor)
{
    QPen pen = FHandPen;
    pen.setWidth(width);
    canvas.setPen(pen);
    const double length = double(static_cast<long double>(FRadius) * factor);
    canvas.drawLine(FFaceCentre, PointAt(FFaceCentre, angle, length));
}
