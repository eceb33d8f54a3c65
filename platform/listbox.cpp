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

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = ItemIndex();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        QListWidget::keyPressEvent(event);
        const int now = currentRow();
        if (now >= 0 && !item(now)->isSelected())
            SelectRow(now);
        if (ItemIndex() != before)
            emit Click();
        return;
    }
    case Qt::Key_Backspace:
        // Backspace takes the last typed character back; with nothing left the first line is
        // selected, and the click comes even when the list is empty.
        if (lastSearchKey_.isValid() && lastSearchKey_.elapsed() < kSearchInterval && !search_.isEmpty())
            search_.chop(1);
        else
            search_.clear();
        lastSearchKey_.start();
        if (search_.isEmpty())
            SelectRow(0);
        else
            keyboardSearch(QString());
        emit Click();
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyboardSearch(text);
        if (ItemIndex() != before || ItemIndex() >= 0)
            emit Click();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TListBox::keyboardSearch(const QString& search)
{
    if (!search.isEmpty()) {
        if (!lastSearchKey_.isValid() || lastSearchKey_.elapsed() >= kSearchInterval)
            search_.clear();
        search_ += search;
        lastSearchKey_.start();
    }
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().startsWith(search_, Qt::CaseInsensitive)) {
            SelectRow(i);
            return;
        }
    }
}
