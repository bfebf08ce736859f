#include "app/CheckCommand.h"

#include "pack/PreflightText.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PreflightReport CheckFieldFolders(const QString& sourceText, const QString& packageText,
                                  bool global)
{
    const auto folder = [](const QString& text) {
        return text.isEmpty() ? text : QDir::toNativeSeparators(QDir::cleanPath(text));
    };
    return RunPreflight(folder(sourceText), folder(packageText), global, false);
}

CCheckReportBox::CCheckReportBox(const PreflightReport& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("checkReportBox"));
    setWindowTitle(Caption());
    auto* lines = new QPlainTextEdit(PreflightText(report, QuestionAnswers::ByUser), this);
    lines->setObjectName(QStringLiteral("checkReport"));
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setAccessibleName(tr("Check report"));
    lines->setAccessibleDescription(tr("What a run with these folders would do and find"));
    auto* close = new QPushButton(tr("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lines);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 480);
    lines->setFocus();
}

QString CCheckReportBox::Caption()
{
    return tr("Check before packing");
}
