/*
 * Builds a resizable dialog around one fixed, translatable text, shown in a read-only box above a
 * Close button. The constructor fetches the text once, so an open page keeps the wording it was
 * built with.
 */
#include "app/HelpPage.h"

#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CHelpPage::CHelpPage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("helpPage"));
    setWindowTitle(tr("Vantora Ferrolo Help"));
    setWindowIcon(ApplicationIcon());
    // A plain text box shows "<source name>" in the text literally; a rich text view would take it
    // for a tag. Long paragraphs wrap to the box's width.
    auto* text = new QPlainTextEdit(Text(), this);
    text->setObjectName(QStringLiteral("helpText"));
    text->setReadOnly(true);
    // The minimum follows the font: at an average character width of 7 pixels and a line spacing
    // of 15 it is 504 by 360.
    text->setMinimumSize(text->fontMetrics().averageCharWidth() * 72,
                         text->fontMetrics().lineSpacing() * 24);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

QString CHelpPage::Text()
{
    // The adjacent literals join into a single translation key, so any edit here leaves existing
    // translations unmatched until they are updated. Only \n breaks a line; a piece that continues
    // a sentence needs its trailing space. The shortcuts are typed in by hand and must be kept in
    // step with the actions.
    return tr(
        "Vantora Ferrolo packs published Vantora sites so that another computer can open them.\n"
        "\n"
        "Source Location: the folder that holds the site folders (each with its Vantora.xml), "
        "not one site folder.\n"
        "Package Location: for Prepare for Vantora, the package folder itself (a folder that is "
        "not empty is emptied after two questions); for Prepare for Vantora Global, the folder "
        "that receives Archive\\<source name>.zpk and PackLog.txt.\n"
        "\n"
        "Prepare for Vantora: copies the sites into the package folder with fresh GUIDs, their "
        "markup and the files it links to (in SharedData), and logs every problem to "
        "PackLog.txt. Write checksums adds SHA256SUMS, which Verify and sha256sum -c check.\n"
        "Prepare for Vantora Global: the same, filtered, as one .zpk archive; it also writes "
        "SWLocation.xml into the source folder. It writes no SHA256SUMS.\n"
        "\n"
        "Check (Ctrl+K; Ctrl+Shift+K for Global): says what a run with these folders would do "
        "and ask, writing nothing.\n"
        "Verify (Ctrl+Shift+V): checks a package folder or .zpk that was made or received, "
        "with its SHA256SUMS when it has one.\n"
        "\n"
        "During a run Close becomes Stop: it asks first and pauses the run meanwhile; a stop "
        "deletes the unfinished package and puts an earlier one back. After a run the window "
        "shows what was made, the counts and the problems (errors first), with Open Folder and "
        "Open Log.\n"
        "\n"
        "Each field's arrow (Alt+Down) offers the recent folders; a folder dropped on a field "
        "fills it, a .zpk dropped on the window is verified. The right-click menu holds Check "
        "for Global, Verify, this help and About.");
}
