#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A vertical pair of arrows that steps a whole number shown in its associated field. Each step
// starts from the number the field shows and stays within Min and Max; a held arrow repeats at
// a steady pace, and the Up and Down keys step while the field has the focus.
class TUpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(QString Associate READ AssociateName WRITE SetAssociateName)
public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Min() const { return min_; }
    void SetMin(int value) { min_ = value; }
    int Max() const { return max_; }
    void SetMax(int value) { max_ = value; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    int Position() const { return position_; }
    void SetPosition(int value);

    // The associated field, named as a sibling; found when the window is complete.
    QString AssociateName() const { return associateName_; }
    void SetAssociateName(const QString& name);
    QLineEdit* Associate();

    // One step up (+1) or down (-1).
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Attach();

    QToolButton* up_;
    QToolButton* down_;
    QPointer<QLineEdit> associate_;
    QString associateName_;
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
    int position_ = 0;
};
