/*
 * Tests the clock widget through its painted pixels, its signals and its stored properties. The
 * tests that depend on time keep it in a local variable that the clock reads through its time
 * source, or pass it in directly, so none has to wait for real seconds. Painting is judged in two
 * ways: single pixels of an off-screen image are sorted into kinds, and the screen content of a
 * shown clock is compared with a reference image painted by a fresh clock with the same settings.
 * Slots ending in _data supply the rows for the test of the same name.
 */
#include "clock/CClock.h"
#include "ui_clockform.h"

#include <QLineF>
#include <QPalette>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// Gives a time of day as a fraction of a day, counted in milliseconds: 6:00:00 is 21600000 /
// 86400000 = 0.25. The date part is zero, so midnight is 0.0 and a negative value can serve the
// tables as a marker for no time.
double At(int h, int m, int s, int ms = 0)
{
    return (((h * 60 + m) * 60 + s) * 1000 + ms) / 86400000.0;
}

// The face and hand colours must differ from each other and from the colours of TestPalette, or
// Kind would take one part of the clock for another.
constexpr TColor kFace = clYellow;
constexpr TColor kHand = clNavy;

// Every colour the face can show told apart, whatever the desktop's palette is.
QPalette TestPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(90, 90, 160));
    palette.setColor(QPalette::Light, QColor(0, 200, 0));
    palette.setColor(QPalette::Dark, QColor(200, 0, 0));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    return palette;
}

// What a pixel shows: "face", "light", "dark", "hand" or its colour.
QString Kind(const QImage& image, QPoint p)
{
    const QPalette palette = TestPalette();
    // The alpha bits are forced on because QColor::rgb() returns an opaque value; a pixel with
    // other alpha bits would match none of the colours below.
    const QRgb rgb = image.pixel(p) | 0xFF000000u;
    if (rgb == ColorToQColor(kHand).rgb())
        return "hand";
    if (rgb == ColorToQColor(kFace).rgb())
        return "face";
    if (rgb == ColorToQColor(clBtnHighlight, palette).rgb())
        return "light";
    if (rgb == ColorToQColor(clBtnShadow, palette).rgb())
        return "dark";
    return QColor(rgb).name();
}

// The test moves the clock's time and ticks it itself: its own timer is stopped.
void Prepare(TClock& clock, const double& now, QSize size = QSize(66, 66))
{
    clock.findChild<QTimer*>()->stop();
    clock.SetTimeSource([&now] { return now; });
    clock.setPalette(TestPalette());
    clock.resize(size);
    clock.WriteClkFaceColor(kFace);
    clock.WriteClkArrowColor(kHand);
}

// A full paint of a clock of these settings at this time.
QImage Reference(double time, bool secArrow = true, TColor face = kFace)
{
    TClock clock;
    Prepare(clock, time);
    clock.WriteSecArrow(secArrow);
    clock.WriteClkFaceColor(face);
    QImage image(clock.size(), QImage::Format_RGB32);
    clock.render(&image);
    return image;
}

QImage Render(TClock& clock)
{
    QImage image(clock.size(), QImage::Format_RGB32);
    // Magenta is no colour of the test clock, so a pixel the painting misses keeps it, and Kind
    // reports #ff00ff instead of something left over in uninitialised memory.
    image.fill(Qt::magenta);
    clock.render(&image);
    return image;
}

// A clock shown on a window, and what the window shows of it, read without painting.
struct TShownClock {
    // Sets everything up before the window is shown, so that the first paint already has the
    // test's colours, time and second hand. The clock is a child of the window and is deleted with
    // it.
    explicit TShownClock(const double& now, bool secArrow = true)
    {
        window.resize(120, 120);
        clock = new TClock(&window);
        Prepare(*clock, now);
        clock->WriteSecArrow(secArrow);
        clock->move(20, 20);
        window.show();
    }
    // Takes the pixels from the window system without asking the widget to paint, so a redraw that
    // is still pending does not show. The rectangle repeats the clock's position and size, 20, 20
    // and 66 x 66, and the format is that of Reference, as the images are compared directly.
    QImage Screen() const
    {
        return window.screen()
            ->grabWindow(window.winId(), 20, 20, 66, 66)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QWidget window;
    TClock* clock;
};

} // namespace

// Each test builds its own clocks, so no stored tick, offset or colour passes from one test or
// data row to the next.
class TestClock : public QObject {
    Q_OBJECT

private slots:
    // Uses the clock without Prepare, since the values under test are the ones the constructor
    // leaves, the running timer among them.
    void construction()
    {
        TClock clock;
        QCOMPARE(clock.size(), QSize(66, 66));
        QCOMPARE(clock.ClkArrowColor(), clBlack);
        QCOMPARE(clock.ClkFaceColor(), clBtnFace);
        QCOMPARE(clock.SecArrow(), true);
        QCOMPARE(clock.DifHour(), 0);
        QCOMPARE(clock.DifMinute(), 0);

        // Its own timer, running from construction, ticks it.
        auto* timer = clock.findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(timer->isActive());
        QSignalSpy seconds(&clock, &TClock::OnSecond);
        // Emits the timer's signal by name, which stands in for the 1000 ms wait. No event loop
        // runs in between, so the timer cannot add a tick of its own and the count is exactly one.
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(seconds.count(), 1);
        QCOMPARE(seconds.at(0).at(0).value<QObject*>(), &clock);
    }

    // Checks that the values written in the form reach the clocks as properties. The three clocks
    // differ on purpose: one has the plain time, one an hour offset without a second hand, one a
    // minute offset.
    void layoutSetsProperties()
    {
        QWidget form;
        Ui::ClockForm ui;
        ui.setupUi(&form);
        QCOMPARE(ui.Clock1->ClkArrowColor(), clNavy);
        QCOMPARE(ui.Clock1->ClkFaceColor(), clWindowFrame);
        QCOMPARE(ui.Clock1->SecArrow(), true);
        QCOMPARE(ui.Clock1->geometry(), QRect(352, 248, 66, 66));
        QCOMPARE(ui.Clock2->ClkFaceColor(), clWindowFrame);
        QCOMPARE(ui.Clock2->DifHour(), -1);
        QCOMPARE(ui.Clock2->SecArrow(), false);
        QCOMPARE(ui.Clock3->ClkFaceColor(), clWindowFrame);
        QCOMPARE(ui.Clock3->DifMinute(), 15);
        QCOMPARE(ui.Clock3->size(), QSize(66, 66));
    }

    // The squares on a 66 x 66 clock, by their position in minutes. Those at 0, 15, 30 and 45 are
    // 6 pixels wide and high, the other eight 4, for example 30 to 36 against 45 to 49.
    void marks_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QRect>("square"); // left, top, right, bottom; right and bottom exclusive
        const struct { int position, left, top, right, bottom; } marks[] = {
            {0, 30, 2, 36, 8},    {5, 45, 7, 49, 11},   {10, 55, 18, 59, 22}, {15, 58, 30, 64, 36},
            {20, 55, 45, 59, 49}, {25, 44, 55, 48, 59}, {30, 30, 58, 36, 64}, {35, 17, 55, 21, 59},
            {40, 7, 44, 11, 48},  {45, 2, 30, 8, 36},   {50, 7, 17, 11, 21},  {55, 18, 7, 22, 11},
        };
        for (const auto& m : marks)
            QTest::addRow("%d", m.position) << m.position << QRect(QPoint(m.left, m.top), QPoint(m.right, m.bottom));
    }

    void marks()
    {
        QFETCH(QRect, square);
        // At this time the second hand is between 35 and 40, the minute hand between 30 and 35,
        // and the hour hand near 7.7 on the same scale, between 5 and 10, so no hand covers a
        // pixel that is checked.
        double now = At(1, 32, 38); // every hand between two marks
        TClock clock;
        Prepare(clock, now);
        const QImage image = Render(clock);

        // A QRect built from two points returns the second one unchanged as right() and bottom(),
        // here the exclusive bounds. One less is the last pixel of the mark: position 0 covers 30
        // to 35 across and 2 to 7 down.
        const int l = square.left(), t = square.top(), r = square.right() - 1, b = square.bottom() - 1;
        for (int y = t - 1; y <= b + 1; ++y) {
            for (int x = l - 1; x <= r + 1; ++x) {
                // Pixels inside the border keep this value, as a mark is only an outline over the
                // face. The dark edges are tested before the light ones, so the two corners shared
                // by both, (35, 2) and (30, 7) for position 0, are expected dark.
                QString expected = "face";
                if (x < l || x > r || y < t || y > b)
                    ; // the ring just outside keeps the face
                else if (x == r || y == b)
                    expected = "dark";
                else if (x == l || y == t)
                    expected = "light";
                QVERIFY2(Kind(image, {x, y}) == expected,
                         qPrintable(QString("(%1, %2) is %3, not %4").arg(x).arg(y).arg(Kind(image, {x, y}), expected)));
            }
        }
    }

    // The ends are measured from the centre (33, 33): the second hand is 25 pixels long, the
    // minute hand 23 and the hour hand 15, so at noon they end at y = 8, 10 and 18. There the two
    // longer hands run on past the hour hand's end, which is why that row does not look beyond it.
    void handEnds_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("secArrow");
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<bool>("clearBeyond"); // no other hand lies just past the end
        QTest::newRow("12:00:00 second") << At(12, 0, 0) << true << 1 << QPoint(33, 8) << true;
        QTest::newRow("12:00:00 minute") << At(12, 0, 0) << true << 3 << QPoint(33, 10) << true;
        QTest::newRow("12:00:00 hour") << At(12, 0, 0) << true << 6 << QPoint(33, 18) << false;
        QTest::newRow("3:00:00 hour") << At(3, 0, 0) << true << 6 << QPoint(48, 33) << true;
        QTest::newRow("6:30:15 second") << At(6, 30, 15) << true << 1 << QPoint(58, 33) << true;
        QTest::newRow("6:30:15 minute") << At(6, 30, 15) << true << 3 << QPoint(33, 56) << true;
        // The hour hand moves with the minutes: at 6:30 it stands at 195 degrees, where 15 pixels
        // make 3.9 to the left and 14.5 down. Cut to 3 and 14, that gives (30, 47).
        QTest::newRow("6:30:15 hour") << At(6, 30, 15) << true << 6 << QPoint(30, 47) << true;
        QTest::newRow("9:45:45 second") << At(9, 45, 45) << true << 1 << QPoint(8, 33) << true;
        QTest::newRow("9:45:45 minute") << At(9, 45, 45) << true << 3 << QPoint(10, 33) << true;
        QTest::newRow("9:45:45 hour") << At(9, 45, 45) << true << 6 << QPoint(20, 28) << true;
    }

    void handEnds()
    {
        QFETCH(double, time);
        QFETCH(bool, secArrow);
        QFETCH(int, width);
        QFETCH(QPoint, end);
        QFETCH(bool, clearBeyond);
        TClock clock;
        Prepare(clock, time);
        clock.WriteSecArrow(secArrow);
        const QImage image = Render(clock);

        QCOMPARE(Kind(image, end), QString("hand"));
        if (clearBeyond) {
            // Past the end by more than the pen's round tip reaches.
            const QPointF along = QPointF(end - QPoint(33, 33)) / QLineF(QPoint(33, 33), end).length();
            // The whole-number division makes the step 2, 3 and 5 pixels for the widths 1, 3 and
            // 6. The hour hand at 3:00:00 ends at (48, 33), so (53, 33) is the pixel that must not
            // show a hand.
            const QPoint beyond = end + (along * (width / 2 + 2)).toPoint();
            QVERIFY2(Kind(image, beyond) != "hand", qPrintable(QString("(%1, %2)").arg(beyond.x()).arg(beyond.y())));
        }
    }

    void noSecondHand()
    {
        // Minute and second hand both point left at this time, to x = 10 and x = 8. The 9 mark
        // ends at x = 7, so (8, 33) is covered by the second hand alone and shows the face once
        // that hand is off.
        double now = At(9, 45, 45);
        TClock clock;
        Prepare(clock, now);
        clock.WriteSecArrow(false);
        const QImage image = Render(clock);
        QCOMPARE(Kind(image, {8, 33}), QString("face")); // where the second hand would end
        QCOMPARE(Kind(image, {10, 33}), QString("hand"));
    }

    // Each row checks one pixel at a size other than the default. On an oblong clock the shorter
    // side sets the radii: at 100 x 60 the second hand ends at y = 30 - 22 = 8, and the corners
    // stay plain face.
    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("time");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("kind"); // "!hand": anything but a hand
        const double noon = At(12, 0, 0);
        // 100 x 60: centre (50, 30), tick size 6, hand radius 22, tick circle 25.
        QTest::newRow("100x60 top left") << QSize(100, 60) << noon << QPoint(0, 0) << "face";
        QTest::newRow("100x60 bottom right") << QSize(100, 60) << noon << QPoint(99, 59) << "face";
        QTest::newRow("100x60 top right") << QSize(100, 60) << noon << QPoint(99, 0) << "face";
        QTest::newRow("100x60 3 mark, top left") << QSize(100, 60) << noon << QPoint(72, 27) << "light";
        QTest::newRow("100x60 3 mark, bottom right") << QSize(100, 60) << noon << QPoint(77, 32) << "dark";
        QTest::newRow("100x60 3 mark, past right") << QSize(100, 60) << noon << QPoint(78, 30) << "face";
        QTest::newRow("100x60 second end") << QSize(100, 60) << noon << QPoint(50, 8) << "hand";
        QTest::newRow("100x60 past second end") << QSize(100, 60) << noon << QPoint(50, 7) << "!hand";
        // 120 x 120: tick size 7 but large marks 6 x 6; hand radius 51, tick circle 54.
        QTest::newRow("120 3 mark, top left") << QSize(120, 120) << noon << QPoint(111, 57) << "light";
        QTest::newRow("120 3 mark, bottom right") << QSize(120, 120) << noon << QPoint(116, 62) << "dark";
        // The 3 mark is centred on x = 60 + 54 = 114 and covers 111 to 116, six columns. With the
        // tick size of 7 as its width it would reach one column and one row further, and these two
        // rows rule that out.
        QTest::newRow("120 3 mark, no 7th column") << QSize(120, 120) << noon << QPoint(117, 62) << "face";
        QTest::newRow("120 3 mark, no 7th row") << QSize(120, 120) << noon << QPoint(116, 63) << "face";
        QTest::newRow("120 second end") << QSize(120, 120) << noon << QPoint(60, 9) << "hand";
        QTest::newRow("120 past second end") << QSize(120, 120) << noon << QPoint(60, 8) << "!hand";
        // 200 x 200: tick size 12, large marks 12 x 12, hand radius 86, tick circle 92.
        QTest::newRow("200 3 mark, top left") << QSize(200, 200) << noon << QPoint(186, 94) << "light";
        QTest::newRow("200 3 mark, inside") << QSize(200, 200) << noon << QPoint(187, 95) << "face";
        QTest::newRow("200 3 mark, bottom right") << QSize(200, 200) << noon << QPoint(197, 105) << "dark";
        QTest::newRow("200 3 mark, past right") << QSize(200, 200) << noon << QPoint(198, 105) << "face";
        QTest::newRow("200 second end") << QSize(200, 200) << noon << QPoint(100, 14) << "hand";
        QTest::newRow("200 past second end") << QSize(200, 200) << noon << QPoint(100, 13) << "!hand";
        // 20 x 20: hand radius 2, tick circle 5.
        QTest::newRow("20 12 mark, top left") << QSize(20, 20) << At(0, 0, 15) << QPoint(7, 2) << "light";
        QTest::newRow("20 12 mark, top right") << QSize(20, 20) << At(0, 0, 15) << QPoint(12, 2) << "dark";
        // The seconds are at 15 so that the second hand points right, to x = 10 + 2 = 12, away
        // from the other two; at noon all three would lie over each other.
        QTest::newRow("20 second end") << QSize(20, 20) << At(0, 0, 15) << QPoint(12, 10) << "hand";
        QTest::newRow("20 past second end") << QSize(20, 20) << At(0, 0, 15) << QPoint(13, 10) << "!hand";
        // 10 x 10: hand radius -3, tick circle 0: every mark on the centre, hands reversed.
        QTest::newRow("10 marks on the centre, top right") << QSize(10, 10) << At(3, 0, 0) << QPoint(7, 2) << "dark";
        QTest::newRow("10 marks on the centre, bottom right") << QSize(10, 10) << At(3, 0, 0) << QPoint(7, 7) << "dark";
        QTest::newRow("10 marks on the centre, outside") << QSize(10, 10) << At(3, 0, 0) << QPoint(8, 7) << "face";
        QTest::newRow("10 hour hand at 3 points left") << QSize(10, 10) << At(3, 0, 0) << QPoint(1, 4) << "hand";
        QTest::newRow("10 nothing right at 3") << QSize(10, 10) << At(3, 0, 0) << QPoint(8, 4) << "face";
        QTest::newRow("10 hour hand at 9 points right") << QSize(10, 10) << At(9, 0, 0) << QPoint(8, 4) << "hand";
    }

    void sizes()
    {
        QFETCH(QSize, size);
        QFETCH(double, time);
        QFETCH(QPoint, point);
        QFETCH(QString, kind);
        TClock clock;
        Prepare(clock, time, size);
        const QImage image = Render(clock);
        // The pixel just past a hand's end can belong to a mark or to the face, depending on the
        // size, so the row only demands that the hand has stopped.
        if (kind == "!hand")
            QVERIFY(Kind(image, point) != "hand");
        else
            QCOMPARE(Kind(image, point), kind);
    }

    void adjustedTime_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("difHour");
        QTest::addColumn<int>("difMinute");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::newRow("milliseconds dropped") << At(10, 20, 30, 999) << 0 << 0 << 10 << 20 << 30;
        // A day's fraction that falls just below its millisecond.
        QTest::newRow("whole minute") << At(1, 3, 0) << 0 << 0 << 1 << 3 << 0;
        QTest::newRow("back over midnight") << At(0, 10, 0) << -1 << 0 << 23 << 10 << 0;
        QTest::newRow("past 24, not wrapped") << At(23, 30, 0) << 1 << 0 << 24 << 30 << 0;
        // 0:00 less 11 hours and 59 minutes is 11:59 before midnight; a day is added, which gives
        // 12:01. Results below zero are brought back into the day, while the row above shows that
        // 24 and more are left as they are.
        QTest::newRow("lowest offsets") << At(0, 0, 0) << -11 << -59 << 12 << 1 << 0;
        QTest::newRow("minute offset") << At(10, 50, 30) << 0 << 30 << 11 << 20 << 30;
        QTest::newRow("negative minute offset") << At(12, 0, 45) << 0 << -15 << 11 << 45 << 45;
        // The offset is stored as its remainder, 75 - 60 = 15, so 10:20 becomes 10:35 and the full
        // hour is lost, not carried into the hours.
        QTest::newRow("minute offset over an hour") << At(10, 20, 30) << 0 << 75 << 10 << 35 << 30;
    }

    // The time goes in as an argument, so the clock needs no time source here. The results are
    // converted to int because QTEST compares them with int columns and both sides must have the
    // same type.
    void adjustedTime()
    {
        QFETCH(double, time);
        QFETCH(int, difHour);
        QFETCH(int, difMinute);
        TClock clock;
        clock.WriteDifHour(difHour);
        clock.WriteDifMinute(difMinute);
        const TClock::TShownTime shown = clock.GetAdjustedTime(time);
        QTEST(int(shown.Hour), "hour");
        QTEST(int(shown.Minute), "minute");
        QTEST(int(shown.Second), "second");
    }

    // The offsets are kept as the C++ remainder by 12 or 60, which takes the sign of the value
    // written: 13 becomes 1 and -13 becomes -1, not 11. Whole turns such as 12, 24 or 60 become 0.
    void offsetRemainders_data()
    {
        QTest::addColumn<bool>("hour");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("hour 13") << true << 13 << 1;
        QTest::newRow("hour -13") << true << -13 << -1;
        QTest::newRow("hour 12") << true << 12 << 0;
        QTest::newRow("hour 24") << true << 24 << 0;
        QTest::newRow("hour -11") << true << -11 << -11;
        QTest::newRow("minute 75") << false << 75 << 15;
        QTest::newRow("minute -75") << false << -75 << -15;
        QTest::newRow("minute 60") << false << 60 << 0;
        QTest::newRow("minute -59") << false << -59 << -59;
    }

    void offsetRemainders()
    {
        QFETCH(bool, hour);
        QFETCH(int, value);
        TClock clock;
        if (hour) {
            clock.WriteDifHour(value);
            QTEST(clock.DifHour(), "stored");
        } else {
            clock.WriteDifMinute(value);
            QTEST(clock.DifMinute(), "stored");
        }
    }

    // The rows follow one rule: a new minute is seen when the shown seconds are lower than at the
    // previous tick, a new hour when the shown minutes are lower. Before the first tick the
    // previous time counts as midnight, with the offset applied to it as well.
    void tickEvents_data()
    {
        QTest::addColumn<int>("difMinute");
        QTest::addColumn<double>("previous"); // negative: the first tick after construction
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("minute");
        QTest::addColumn<bool>("hour");
        QTest::newRow("first tick") << 0 << -1.0 << At(10, 20, 30) << false << false;
        // Midnight with the offset shows 0:30 and the tick shows 11:20. The minutes fall from 30
        // to 20, so the first tick already reports an hour; in the next row 10:50 is shown, and 50
        // is not below 30.
        QTest::newRow("first tick, shown minute below offset") << 30 << -1.0 << At(10, 50, 30) << false << true;
        QTest::newRow("first tick, shown minute above offset") << 30 << -1.0 << At(10, 20, 30) << false << false;
        // Midnight less 15 minutes shows 23:45 and the tick shows 10:05, so the minutes fall from
        // 45 to 5.
        QTest::newRow("first tick, negative offset") << -15 << -1.0 << At(10, 20, 0) << false << true;
        QTest::newRow("same second") << 0 << At(10, 0, 30, 100) << At(10, 0, 30, 900) << false << false;
        QTest::newRow("next second") << 0 << At(10, 0, 30) << At(10, 0, 31) << false << false;
        QTest::newRow("new minute") << 0 << At(10, 0, 59) << At(10, 1, 0) << true << false;
        QTest::newRow("new hour") << 0 << At(10, 59, 59) << At(11, 0, 0) << true << true;
        QTest::newRow("midnight") << 0 << At(23, 59, 59) << At(0, 0, 0) << true << true;
        // With 30 minutes added the clock goes from 10:59 to 11:00, so the hour is new on the dial
        // though not in the local time. The next row is the reverse: 11:29 to 11:30 is no new
        // hour.
        QTest::newRow("new shown hour") << 30 << At(10, 29, 59) << At(10, 30, 0) << true << true;
        QTest::newRow("new local hour, offset") << 30 << At(10, 59, 59) << At(11, 0, 0) << true << false;
        QTest::newRow("minutes apart, seconds lower") << 0 << At(10, 0, 30) << At(10, 2, 10) << true << false;
        // Two minutes have passed, but the seconds rise from 10 to 30, so no new minute is seen.
        // The row above differs only in that they fall from 30 to 10.
        QTest::newRow("minutes apart, seconds higher") << 0 << At(10, 0, 10) << At(10, 2, 30) << false << false;
    }

    // Makes one tick at the previous time, if the row has one, and then the tick under test. The
    // spies are created between the two, so they count the signals of the second tick alone.
    void tickEvents()
    {
        QFETCH(int, difMinute);
        QFETCH(double, previous);
        QFETCH(double, now);
        double time = previous;
        TClock clock;
        Prepare(clock, time);
        clock.WriteDifMinute(difMinute);
        if (previous >= 0)
            clock.TimerTick();

        QSignalSpy seconds(&clock, &TClock::OnSecond);
        QSignalSpy minutes(&clock, &TClock::OnMinute);
        QSignalSpy hours(&clock, &TClock::OnHour);
        time = now;
        clock.TimerTick();
        QCOMPARE(seconds.count(), 1);
        QTEST(minutes.count() == 1, "minute");
        QTEST(hours.count() == 1, "hour");
        for (const QSignalSpy* spy : {&seconds, &minutes, &hours}) {
            if (spy->count())
                QCOMPARE(spy->at(0).at(0).value<QObject*>(), &clock);
        }
    }

    // The time stored by a tick is read after its events: a handler's delay counts.
    void tickStoresTimeAfterEvents()
    {
        double time = At(10, 0, 30);
        TClock clock;
        Prepare(clock, time);
        connect(&clock, &TClock::OnSecond, [&time] { time = At(10, 0, 59); });
        clock.TimerTick();
        QSignalSpy minutes(&clock, &TClock::OnMinute);
        // The handler runs in this tick too and puts the time back to 10:00:59. Its seconds are
        // not lower than any stored before, so OnMinute comes only if the tick took 10:01:00
        // before it sent OnSecond.
        time = At(10, 1, 0);
        clock.TimerTick();
        QCOMPARE(minutes.count(), 1);
    }

    // With a second hand each tick must redraw; without one, only a tick that sees a new minute.
    void tickRedraws_data()
    {
        QTest::addColumn<bool>("secArrow");
        QTest::addColumn<double>("previous"); // negative: the first tick after the paint
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("redrawn");
        QTest::newRow("second hand, every tick") << true << -1.0 << At(10, 0, 40) << true;
        QTest::newRow("no second hand, first tick") << false << -1.0 << At(10, 5, 40) << false;
        QTest::newRow("no second hand, new minute") << false << At(10, 5, 40) << At(10, 6, 5) << true;
        // The minute has changed from 5 to 7, but the seconds rise from 40 to 50, so the tick sees
        // no new minute and the hands stay as they were painted.
        QTest::newRow("no second hand, same minute") << false << At(10, 5, 40) << At(10, 7, 50) << false;
    }

    // Compares the screen directly after the tick, with no event processing in between, so a
    // redraw counts only if the tick does it at once.
    void tickRedraws()
    {
        QFETCH(bool, secArrow);
        QFETCH(double, previous);
        QFETCH(double, now);
        QFETCH(bool, redrawn);
        const double painted = At(10, 0, 30);
        double time = painted;
        TShownClock shown(time, secArrow);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // Makes sure the first paint has reached the screen at 10:00:30; without this the last
        // comparison could not tell old hands from hands never drawn.
        QCOMPARE(shown.Screen(), Reference(painted, secArrow));

        if (previous >= 0) {
            time = previous;
            shown.clock->TimerTick();
        }
        time = now;
        shown.clock->TimerTick();
        // Where nothing is redrawn, the screen must still show the time of the first paint, not
        // that of the previous tick, which did not redraw either.
        QCOMPARE(shown.Screen(), Reference(redrawn ? now : painted, secArrow));
    }

    void writersRedraw_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("DifHour") << "DifHour" << true;
        QTest::newRow("DifMinute") << "DifMinute" << true;
        QTest::newRow("ClkFaceColor") << "ClkFaceColor" << false;
        QTest::newRow("ClkArrowColor") << "ClkArrowColor" << false;
        QTest::newRow("SecArrow") << "SecArrow" << false;
    }

    // Every writer acts though the value stays the same: offsets redraw the hands at once,
    // the others repaint the clock later.
    void writersRedraw()
    {
        QFETCH(QString, writer);
        QFETCH(bool, atOnce);
        double time = At(12, 0, 0);
        TShownClock shown(time);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

        // The clock is not told of the new time, so the screen goes on showing noon until
        // something redraws it; hands at 6:30:15 are then the writer's doing.
        time = At(6, 30, 15);
        TClock& clock = *shown.clock;
        if (writer == "DifHour")
            clock.WriteDifHour(0);
        else if (writer == "DifMinute")
            clock.WriteDifMinute(0);
        else if (writer == "ClkFaceColor")
            clock.WriteClkFaceColor(kFace);
        else if (writer == "ClkArrowColor")
            clock.WriteClkArrowColor(kHand);
        else
            clock.WriteSecArrow(true);
        QCOMPARE(shown.Screen(), Reference(atOnce ? At(6, 30, 15) : At(12, 0, 0)));
        // Delivers the repaint that the colour and second hand writers only queued. After an
        // offset was written the picture is already right and must stay so.
        QCoreApplication::processEvents();
        QCOMPARE(shown.Screen(), Reference(At(6, 30, 15)));
    }

    // The time stays at noon, so the face colour is the only difference between the pictures
    // before and after. The comparison covers the whole clock and fails if part of the old yellow
    // face is kept.
    void colourChangeRebuildsFace()
    {
        double time = At(12, 0, 0);
        TShownClock shown(time);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clock->WriteClkFaceColor(clLime);
        QCoreApplication::processEvents();
        QCOMPARE(shown.Screen(), Reference(time, true, clLime));
    }

    // Only a full paint starts the tick comparison afresh; showing redrawn hands does not.
    void paintsAndPreviousTick_data()
    {
        // The column minute tells whether the tick from 10:00:59 to 10:01:00 still sends OnMinute.
        // After a full paint the comparison starts from zero seconds again, and 0 is not lower
        // than 0, so the signal stays out.
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("minute");
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("hands redrawn") << "hands" << true;
        QTest::newRow("repaint") << "repaint" << false;
        QTest::newRow("colour written") << "colour" << false;
        QTest::newRow("colour written, then hands redrawn") << "colour+hands" << false;
        QTest::newRow("resized, then hands redrawn") << "resize+hands" << false;
        QTest::newRow("shown again, then hands redrawn") << "show+hands" << false;
        QTest::newRow("palette changed, then hands redrawn") << "palette+hands" << false;
        QTest::newRow("SecArrow written") << "secarrow" << false;
    }

    void paintsAndPreviousTick()
    {
        QFETCH(QString, between);
        double time = At(10, 0, 59);
        TShownClock shown(time);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        TClock& clock = *shown.clock;
        // Stores 10:00:59 as the previous time, which the step chosen below either keeps or
        // discards.
        clock.TimerTick();

        if (between == "hands") {
            clock.WriteDifMinute(0);
        } else if (between == "repaint") {
            clock.update();
            QCoreApplication::processEvents();
        } else if (between == "colour") {
            clock.WriteClkFaceColor(clLime);
            QCoreApplication::processEvents();
        } else if (between == "colour+hands") {
            // The pending repaint and the shown hands meet in one paint: the repaint wins.
            clock.WriteClkFaceColor(clLime);
            clock.WriteDifMinute(0);
            QCOMPARE(shown.Screen(), Reference(time, true, clLime));
        } else if (between == "resize+hands") {
            // The new size calls for a full paint, which has not happened yet when the offset
            // redraws the hands. No event loop runs here, so that redraw has to bring the full
            // paint with it.
            clock.resize(60, 60);
            clock.WriteDifMinute(0);
        } else if (between == "show+hands") {
            clock.hide();
            clock.show();
            clock.WriteDifMinute(0);
        } else if (between == "palette+hands") {
            QPalette palette = TestPalette();
            // The colour must differ from the green of TestPalette for this to be a change of
            // palette at all; the marks use it for their light edges.
            palette.setColor(QPalette::Light, Qt::white);
            clock.setPalette(palette);
            clock.WriteDifMinute(0);
        } else if (between == "secarrow") {
            // No events are processed after this call, unlike after the colour alone, so the tick
            // below must find the comparison reset before the event loop has delivered a repaint.
            clock.WriteSecArrow(true);
        }

        // Created only now, so that signals from the first tick or from the step above are not
        // counted.
        QSignalSpy minutes(&clock, &TClock::OnMinute);
        time = At(10, 1, 0);
        clock.TimerTick();
        QTEST(minutes.count() == 1, "minute");
    }
};

// Creates the application object that widgets need and runs the private slots, calling a test such
// as marks once for each row of marks_data. TestClock is defined in a source file, so its
// generated meta-object code has to be included after the class.
QTEST_MAIN(TestClock)
#include "tst_clock.moc"
