#pragma once

#include <QElapsedTimer>
#include <QListWidget>

// A list of text lines, one selectable at a time, in the order they were added. Its Click
// signal comes whenever the operator changes or clicks the selected line: a left click on a
// line (the selected one included), the arrow keys, and type-to-search, where characters typed
// less than half a second apart select the first line that begins with them. Only the left
// button selects, and what it selects is always followed by a Click, so the selection never
// changes behind the handler's back. Lines added or removed by the program raise no Click.
class TListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(int HorizontalExtent READ HorizontalExtent WRITE SetHorizontalExtent)
public:
    explicit TListBox(QWidget* parent = nullptr);

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height) { itemHeight_ = height; }
    int HorizontalExtent() const { return horizontalExtent_; }
    void SetHorizontalExtent(int width);

    // The selected line's index, -1 when no line is selected.
    int ItemIndex() const;
    // The line at an index; an index with no line raises EStringListError.
    QString Line(int index) const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    void SelectRow(int row);
    // Adds the typed text to the search, or takes a character back when it is empty
    // (Backspace), and selects what the search gives; false when it found no line.
    bool SearchTyped(const QString& typed);

    int itemHeight_ = 13;
    int horizontalExtent_ = 0;
    QString search_;
    QElapsedTimer lastSearchKey_;
    bool leftPressed_ = false;
    int rowAtPress_ = -1;
};
