// The answer to each dialog in each mode of a browser.
#include "shell/browser/DialogPolicy.h"

namespace sorvane {

DialogAnswer AnswerFor(DialogMode mode, DialogKind kind)
{
    if (mode == DialogMode::Interactive)
        return DialogAnswer::ShowUser;
    if (mode == DialogMode::Watching)
        return kind == DialogKind::LeavePage ? DialogAnswer::Accept : DialogAnswer::Dismiss;
    switch (kind) {
    case DialogKind::Confirm:
    case DialogKind::LeavePage: return DialogAnswer::Accept;
    case DialogKind::Alert:
    case DialogKind::Prompt: return DialogAnswer::Dismiss;
    }
    return DialogAnswer::Dismiss;
}

} // namespace sorvane
