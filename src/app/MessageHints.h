// What the window adds below a refusal of the run's input checks: the folder it is about, the
// figures, and what to do next, in the words of the window's fields; and which field is at
// fault, for the focus.
#pragma once

#include <QString>
#include <QtGlobal>

class CFerroloDlg;

enum class FieldAtFault { None, Source, Package };

struct MessageHint {
    QString lines;  // empty when the window adds nothing
    FieldAtFault field = FieldAtFault::None;
};

// The folders and figures a refusal is about, as the run context holds them.
struct RefusalFacts {
    QString sourceFolder;
    QString packageField;  // the package folder, or a Global run's package location
    quint64 neededBytes = 0;
    quint64 freeBytes = 0;
};

RefusalFacts RefusalFactsOf(const CFerroloDlg& dlg);

// The hint for the message `text`; nothing for a message that is no refusal of an input.
MessageHint HintFor(const QString& text, const RefusalFacts& facts);
