#include "platform/updown.h"

#include "platform/convert.h"
#include "platform/errors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        // A steady repeat: the same step at the same pace for as long as the arrow is held.
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    setFocusPolicy(Qt::NoFocus);
}

void TUpDown::SetPosition(int value)
{
    position_ = value;
}

void TUpDown::SetAssociateName(const QString& name)
{
    associateName_ = name;
    associate_ = nullptr;
    Attach();
}

QLineEdit* TUpDown::Associate()
{
    Attach();
    return associate_;
}

void TUpDown::Attach()
{
    if (associate_ || associateName_.isEmpty() || !parentWidget())
        return;
    associate_ = parentWidget()->findChild<QLineEdit*>(associateName_, Qt::FindDirectChildrenOnly);
    if (associate_)
        associate_->installEventFilter(this);
}

void TUpDown::Step(int direction)
{
    QLineEdit* field = Associate();
    int base = position_;
    if (field) {
        // The shown number is the base of the step; a text that is no number leaves the
        // arrows at the last position they knew.
        try {
            base = StrToInt(field->text());
        } catch (const EConvertError&) {
        }
    }
    const long long next = std::clamp<long long>(static_cast<long long>(base) + direction * increment_, min_, max_);
    position_ = int(next);
    if (field)
        field->setText(QString::number(position_));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // The event's type first: while the field is being destroyed its filters still see events,
    // and the field may no longer be taken for a QLineEdit then.
    if (event->type() == QEvent::KeyPress && watched == associate_.get()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void TUpDown::showEvent(QShowEvent* event)
{
    Attach();
    QWidget::showEvent(event);
}
