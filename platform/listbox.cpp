#include "platform/listbox.h"

#include "platform/errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Every line is one fixed height, and as wide as the list's horizontal extent, so the
// scroll bar covers lines up to that width.
class TLineDelegate : public QStyledItemDelegate {
public:
    TLineDelegate(TListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->ItemHeight());
        size.setWidth(std::max(size.width(), list_->HorizontalExtent()));
        return size;
    }

private:
    TListBox* list_;
};

constexpr int kSearchInterval = 500;

} // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new TLineDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    // The square between the two scroll bars takes the button face, not the parent's colour.
    auto* corner = new QWidget(this);
    corner->setAutoFillBackground(true);
    corner->setBackgroundRole(QPalette::Button);
    setCornerWidget(corner);
}

void TListBox::SetHorizontalExtent(int width)
{
    horizontalExtent_ = width;
    setHorizontalScrollBarPolicy(width > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

int TListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

QString TListBox::Line(int index) const
{
    if (index < 0 || index >= count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return item(index)->text();
}

void TListBox::SelectRow(int row)
{
    if (row >= 0 && row < count()) {
        setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(row));
    }
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    // The right and middle buttons, and a press off the lines, leave the selection alone: a
    // line selected without its Click would have MODIFICA write the fields over another slip.
    if (event->button() != Qt::LeftButton || !itemAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    leftPressed_ = true;
    rowAtPress_ = ItemIndex();
    QListWidget::mousePressEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !leftPressed_)
        return;
    leftPressed_ = false;
    // A drag moves the selection too, and may end off the lines.
    if (itemAt(event->position().toPoint()) || ItemIndex() != rowAtPress_)
        emit Click();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Ctrl does not take the one selected line off: a click on it is a click like any other.
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (flags & QItemSelectionModel::Deselect)
        flags = (flags & ~QItemSelectionModel::SelectionFlags(QItemSelectionModel::Deselect))
            | QItemSelectionModel::ClearAndSelect;
    return flags;
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = ItemIndex();
    const QString text = event->text();
    if (event->key() == Qt::Key_Backspace) {
        if (SearchTyped(QString()))
            emit Click();
        event->accept();
        return;
    }
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (SearchTyped(text))
            emit Click();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
    // Keys that move the current line select it as well.
    const int now = currentRow();
    if (now >= 0 && !item(now)->isSelected())
        SelectRow(now);
    if (ItemIndex() != before)
        emit Click();
}

bool TListBox::SearchTyped(const QString& typed)
{
    if (!lastSearchKey_.isValid() || lastSearchKey_.elapsed() >= kSearchInterval)
        search_.clear();
    lastSearchKey_.start();
    if (typed.isEmpty())
        search_.chop(1);
    else
        search_ += typed;
    // With nothing left typed the first line is selected; in an empty list the Click then
    // comes with no line selected.
    if (search_.isEmpty()) {
        SelectRow(0);
        return true;
    }
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().startsWith(search_, Qt::CaseInsensitive)) {
            SelectRow(i);
            return true;
        }
    }
    return false;
}

void TListBox::keyboardSearch(const QString& search)
{
    // The same search when asked by program, with no Click.
    if (!search.isEmpty())
        SearchTyped(search);
}
