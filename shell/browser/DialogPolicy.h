#pragma once

namespace sorvane {

// How a browser meets the dialogs a page opens.
enum class DialogMode {
    Interactive, // shown to the user, as any browser would
    Unattended,  // answered by the tool: nobody watches the tiny deleting browser
};

enum class DialogKind { Alert, Confirm, Prompt, LeavePage };

enum class DialogAnswer {
    ShowUser, // let the engine show the dialog
    Accept,   // OK / leave
    Dismiss,  // Cancel / close without input
};

// An unattended browser confirms (a delete link that asks "are you sure?" must not stall the cycle),
// lets a page be left, swallows alerts and refuses prompts.
DialogAnswer AnswerFor(DialogMode mode, DialogKind kind);

} // namespace sorvane
