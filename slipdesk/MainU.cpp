/*
 * Runs the slip desk's main window: fields typed into the form become a record of the archive, and
 * a record picked in the list comes back into the same fields to be changed, marked as deleted or
 * printed. SlipFields pairs record fields with edits, and saving, loading, changing and clearing
 * all go through it. The archive object has one record buffer, SlipRec, which ReadSlip fills and
 * WriteSlip stores, so a handler must read its record again before changing it. A list line is
 * tied to its record by the number in its text. Most handlers run their work inside
 * TApplication::Guard.
 */
#include "slipdesk/MainU.h"

#include "ui_MainU.h"

// project includes
#include "platform/ansi.h"
#include "platform/application.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/eventbinding.h"
#include "platform/messagebox.h"
#include "platform/opendocument.h"
#include "slipdesk/alignsettings.h"
#include "slipdesk/amountwords.h"
#include "slipdesk/listline.h"
#include "slipdesk/QREPU.h"
#include "slipdesk/reportlabels.h"

// Qt includes
#include <QCloseEvent>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

// The first window built sets this and its destructor clears it; a second window alive meanwhile
// leaves it alone.
TMainFM* MainFM = nullptr;

TMainFM::TMainFM(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainFM>()), SettingsPath(AlignSettingsPath())
{
    // Registers the form's resources by hand, since a linker may drop their automatic registration
    // from a static library. It comes before setupUi so that the form can already find them.
    Q_INIT_RESOURCE(MainU);
    ui->setupUi(this);

    // An ordinary top-level window of fixed size with the close button only; a parentless
    // dialog would be transient for the client leader, which taskbars may leave out. Where the
    // taskbar names a window by its icon text, it shows the program's title.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(509, 474);
    if (Application)
        setWindowIconText(Application->Title);
    // Needs the fixed size set above: rect() is then 509 by 474 with its centre at (254, 236). On
    // a free area of 1920 by 1080, centred at (959, 539), the window goes to (705, 303).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Labels size themselves to their text, but for the centred heading of fixed width.
    for (QLabel* label : findChildren<QLabel*>())
        if (label != ui->Label10)
            label->adjustSize();

    // Just the Base role changes, so the list's text and selection colours stay as they were.
    QPalette listPalette = ui->ListBox1->palette();
    listPalette.setColor(QPalette::Base, ColorToQColor(clBtnFace));
    ui->ListBox1->setPalette(listPalette);

    // The right-to-left reading order of these two fields shows only under such a locale.
    if (QLocale().textDirection() == Qt::RightToLeft) {
        // The casts give the braced list a single element type.
        for (QLineEdit* edit : {static_cast<QLineEdit*>(ui->IMPORTO), static_cast<QLineEdit*>(ui->Edit1)}) {
            edit->setLayoutDirection(Qt::RightToLeft);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    // The events Qt has no signal for.
    BindEnter(ui->INTEST1, [this] { INTEST1Enter(); });
    BindKeyPress(ui->CCNR, [this](QChar& key) { CCNRKeyPress(key); });
    BindKeyPress(ui->IMPORTO, [this](QChar& key) { IMPORTOKeyPress(key); });
    BindKeyPress(ui->CENTES, [this](QChar& key) { CENTESKeyPress(key); });
    BindKeyPress(ui->CAP, [this](QChar& key) { CAPKeyPress(key); });
    for (QPushButton* button : findChildren<QPushButton*>())
        BindEnterClicks(button);
    if (Application)
        Application->SetMainForm(this, [this] { FormActivate(); });

    if (!MainFM)
        MainFM = this;
    FormCreate();
}

TMainFM::~TMainFM()
{
    // Both hooks hold this window's pointer and must go before it does. The exception handler is
    // removed only by a window that installed it.
    if (Application) {
        if (exceptionBound_)
            Application->OnException = nullptr;
        Application->SetMainForm(nullptr, nullptr);
    }
    if (MainFM == this)
        MainFM = nullptr;
}

// Number and Status are left out on purpose: a change made through this table keeps the record's
// identity and its deletion mark. The array's size is part of the return type, so a new pair needs
// it raised here and in the header.
std::array<TMainFM::TFieldMap, 13> TMainFM::SlipFields() const
{
    return {{
        {TSlipField::Payer1, ui->ESEG1},
        {TSlipField::Payer2, ui->ESEG2},
        {TSlipField::Holder1, ui->INTEST1},
        {TSlipField::Holder2, ui->INTEST2},
        {TSlipField::Street, ui->VIA},
        {TSlipField::PostCode, ui->CAP},
        {TSlipField::Town, ui->LOCAL},
        {TSlipField::Account, ui->CCNR},
        {TSlipField::Euros, ui->IMPORTO},
        {TSlipField::Cents, ui->CENTES},
        {TSlipField::Reason1, ui->CAUSAL1},
        {TSlipField::Reason2, ui->CAUSAL2},
        {TSlipField::AmountWords, ui->IMPLETT},
    }};
}

void TMainFM::ClearSlipFields()
{
    for (const auto& f : SlipFields())
        f.Edit->setText(QString());
}

// ---- start, activation, end -----------------------------------------------------------

void TMainFM::FormCreate()
{
    // The archive opens first. If that throws, the remaining steps are skipped: no exception
    // handler is bound, and exceptionBound_ stays false for the destructor.
    TApplication::Guard(this, [this] {
        SlipFile.OpenSlipFile();
        ui->ModificaBtn->setVisible(false);
        ui->Cancellabtn->setVisible(false);
        if (Application) {
            Application->OnException = [this](QObject* sender, const std::exception& e) { AppException(sender, e); };
            exceptionBound_ = true;
            Application->SetHintColor(clYellow);
        }
    });
}

// Offsets typed but not yet stored with SalvaallbtnClick are replaced by the loaded ones each time
// this runs to its end.
void TMainFM::FormActivate()
{
    TApplication::Guard(this, [this] {
        ui->CCNR->SetFocus();
        RebuildList();
        // Not reached when the listing failed: the offsets keep their texts.
        LoadOffsets();
    });
}

void TMainFM::AppException(QObject*, const std::exception&)
{
    MessageDlg(QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  "), TMsgDlgType::mtError, mbOK);
}

void TMainFM::CloseAndEnd()
{
    // The program ends whatever the close of the archive gives.
    try {
        SlipFile.CloseSlipFile();
    } catch (const std::exception& e) {
        if (Application)
            Application->HandleException(this, e);
    }
    if (Application)
        Application->Terminate();
}

void TMainFM::FormClose()
{
    CloseAndEnd();
}

void TMainFM::ChiudiBtnClick()
{
    CloseAndEnd();
}

// The close is accepted in any case, without asking about text still in the fields.
void TMainFM::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// ---- saving ----------------------------------------------------------------------------

void TMainFM::SalvaBtnClick()
{
    TApplication::Guard(this, [this] {
        if (MessageDlg(QStringLiteral("Volete salvare i dati ?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk) {
            MessageDlg(QStringLiteral("Volete annullare il salvataggio"), TMsgDlgType::mtWarning, mbOK);
            ui->ESEG1->SetFocus();
            return;
        }
        // Tests for empty text only, so a single blank passes. The amount, the reason and the
        // second name lines may stay empty. Whichever field is missing, the focus goes to CCNR.
        for (TEdit* required : {ui->CCNR, ui->INTEST1, ui->ESEG1, ui->VIA, ui->CAP, ui->LOCAL}) {
            if (required->text().isEmpty()) {
                MessageDlg(QString::fromUtf8("Impossibile salvare i dati, nessun campo può essere lasciato vuoto !"),
                    TMsgDlgType::mtError, mbOK);
                ui->CCNR->SetFocus();
                return;
            }
        }
        // Sets the thirteen slip fields in 8-bit text, not Number or Status. The form is cleared
        // only afterwards, so an append that throws leaves the typed text for another try.
        SlipFile.AppendSlip([this](TSlipRecord& rec) {
            for (const auto& f : SlipFields())
                rec.SetText(f.Field, ToAnsi(f.Edit->text()));
        });
        ClearSlipFields();
        ui->ESEG1->SetFocus();
    });
}

// ---- archive list, loading, changing, deleting -----------------------------------------

void TMainFM::RebuildList()
{
    // Cleared before the reopening, so a reopening that throws leaves an empty list rather than
    // stale lines.
    ui->ListBox1->clear();
    SlipFile.ReopenSlipFile();
    QStringList lines;
    try {
        // The count is asked before every record so that another copy's appends show.
        for (int i = 0; i < SlipFile.CountSlips(); ++i) {
            SlipFile.ReadSlip(i);
            if (!SlipFile.SlipRec.Deleted())
                lines.append(FromAnsi(FormatListLine(SlipFile.SlipRec)));
        }
    } catch (...) {
        // The lines read before the failure stay listed.
        ui->ListBox1->addItems(lines);
        // Passed on so that FormActivate stops before loading the offsets.
        throw;
    }
    ui->ListBox1->addItems(lines);
}

void TMainFM::MostraBtnClick()
{
    TApplication::Guard(this, [this] { RebuildList(); });
}

// The row cannot stand for the record, because deleted ones are not listed: with record 1 deleted,
// row 1 shows record 2. The number is therefore taken from the line's text.
QString TMainFM::SelectedKey() const
{
    const QString line = ui->ListBox1->Line(ui->ListBox1->ItemIndex());
    return FromAnsi(ListLineKey(ToAnsi(line)));
}

// A match replaces whatever was typed in the fields; without one they stay as they are. Afterwards
// SlipRec holds the last record read, not the selected one, which is why changing and deleting
// read theirs again.
void TMainFM::ListBox1Click()
{
    TApplication::Guard(this, [this] {
        ui->ModificaBtn->setVisible(true);
        ui->Cancellabtn->setVisible(true);
        const std::string key = ToAnsi(SelectedKey());
        // No index: every record is compared, deleted ones too, and the last match wins.
        for (int i = 0; i < SlipFile.CountSlips(); ++i) {
            SlipFile.ReadSlip(i);
            if (SlipFile.SlipRec.View(TSlipField::Number) == key)
                for (const auto& f : SlipFields())
                    f.Edit->setText(FromAnsi(SlipFile.SlipRec.View(f.Field)));
        }
    });
}

void TMainFM::ModificaBtnClick()
{
    TApplication::Guard(this, [this] {
        const std::string key = ToAnsi(SelectedKey());
        const int n = StrToInt(key);
        SlipFile.ReadSlip(n);
        // The number serves as position and as check: key "7" reads record 7, whose Number must be
        // exactly the text "7". Otherwise nothing is written, and fields and list stay.
        if (SlipFile.SlipRec.View(TSlipField::Number) != key)
            return;
        // Written over the record just read, so Number and Status survive.
        for (const auto& f : SlipFields())
            SlipFile.SlipRec.SetText(f.Field, ToAnsi(f.Edit->text()));
        SlipFile.WriteSlip(n);
        ClearSlipFields();
        // The list is emptied, not rebuilt; MostraBtnClick or the next activation fills it again.
        ui->ListBox1->clear();
    });
}

void TMainFM::CancellabtnClick()
{
    TApplication::Guard(this, [this] {
        if (MessageDlg(QStringLiteral("ATTENZIONE, siete sicuri di voler\r cancellare questo record ?"),
                TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes) {
            ui->CCNR->SetFocus();
            return;
        }
        // The selection is read after the box has closed.
        const std::string key = ToAnsi(SelectedKey());
        const int n = StrToInt(key);
        SlipFile.ReadSlip(n);
        if (SlipFile.SlipRec.View(TSlipField::Number) != key)
            return;
        // The record is marked and written back at its own position, so the numbers of later
        // records still match their places.
        SlipFile.SlipRec.SetText(TSlipField::Status, "*");
        SlipFile.WriteSlip(n);
        ClearSlipFields();
        ui->ListBox1->clear();
    });
}

// ---- amount in letters and the digit-only fields ---------------------------------------

void TMainFM::INTEST1Enter()
{
    // The words are composed on entering this field; an amount edited later shows in them only
    // after the field is entered again.
    TApplication::Guard(this, [this] {
        // The cents go into the text as they stand, whatever characters the field holds.
        const std::string text = AmountInLettersText(ui->IMPORTO->text().toStdString(), ui->CENTES->text().toStdString());
        ui->IMPLETT->setText(QString::fromStdString(text));
    });
}

void AcceptDigitsOnly(QChar& key)
{
    // The character as the 8-bit code page has it; anything it lacks is no digit.
    const auto code = static_cast<unsigned char>(ToAnsi(QString(key)).front());
    // The unsigned cast makes one comparison cover both ends: "5" is 53 and gives 5, "/" is 47 and
    // wraps to 255, "A" is 65 and gives 17.
    if (static_cast<unsigned char>(code - 48) < 10)
        return;
    // The key binding gets the refusal through the reference, set before the message shows.
    key = QChar(0);
    ShowMessage(QStringLiteral("Accetto solo valori numerici !!"));
}

void TMainFM::CCNRKeyPress(QChar& Key)
{
    AcceptDigitsOnly(Key);
}

void TMainFM::IMPORTOKeyPress(QChar& Key)
{
    AcceptDigitsOnly(Key);
}

void TMainFM::CENTESKeyPress(QChar& Key)
{
    AcceptDigitsOnly(Key);
}

void TMainFM::CAPKeyPress(QChar& Key)
{
    AcceptDigitsOnly(Key);
}

// ---- printing --------------------------------------------------------------------------

void TMainFM::StampaBtnClick()
{
    // The labels are filled and placed first because Print works on the report as it stands. With
    // neither a printer nor an output file it returns silently, while a failed job throws into
    // Guard.
    TApplication::Guard(this, [] {
        FillReportLabels();
        PlaceReportLabels();
        QRFM->QREP->Print();
    });
}

void TMainFM::PreviewBtnClick()
{
    TApplication::Guard(this, [this] {
        if (ui->CCNR->text().isEmpty() || ui->INTEST1->text().isEmpty()) {
            ShowMessage(QStringLiteral("Attenzione 1 campi C/Cn. e Intestazione 1 sono vuoti !\r"
                                       " Caricare i dati prima di Preview"));
            ui->CCNR->SetFocus();
            return;
        }
        FillReportLabels();
        PlaceReportLabels();
        QRFM->QREP->Preview();
    });
}

// ---- alignment offsets -----------------------------------------------------------------

void TMainFM::ResetBtnClick()
{
    // Changes the two fields only: EditC keeps its text, and the stored settings stay until
    // SalvaallbtnClick.
    ui->Edit1->setText(QStringLiteral("15"));
    ui->Edit2->setText(QStringLiteral("20"));
}

void TMainFM::SalvaallbtnClick()
{
    TApplication::Guard(this, [this] {
        // The values are matched by position and all are texts, so swapping two would still
        // compile. They are stored as typed, with no check for numbers.
        SaveAlignSettings(SettingsPath, TAlignSettings{ui->Edit1->text(), ui->Edit2->text(), ui->EditC->text()});
    });
}

void TMainFM::LoadOffsets()
{
    // Everything is read before the first field is set, so a read that throws leaves all three
    // texts alone.
    const TAlignSettings values = LoadAlignSettings(SettingsPath);
    ui->Edit1->setText(values.Edit1);
    ui->Edit2->setText(values.Edit2);
    ui->EditC->setText(values.EditC);
}

// ---- read-me ---------------------------------------------------------------------------

void TMainFM::INFOBTNClick()
{
    // The name carries no directory, so finding the file is left to OpenDocument.
    OpenDocument(QStringLiteral("leggimiprima_qnl.pdf"));
}
