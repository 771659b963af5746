#pragma once

// How the browsers answer the JavaScript dialogs of a page: a pure policy, tested on its own.

namespace sorvane {

// How a browser meets the dialogs a page opens.
enum class DialogMode {
    Interactive, // shown to the user, as any browser would
    Unattended,  // answered by the tool: nobody watches the tiny deleting browser
    Watching,    // the forum browser while the tool runs: nobody may be there to answer
};

enum class DialogKind { Alert, Confirm, Prompt, LeavePage };

enum class DialogAnswer {
    ShowUser, // let the engine show the dialog
    Accept,   // OK / leave
    Dismiss,  // Cancel / close without input
};

// An unattended browser confirms (a delete link that asks "are you sure?" must not stall the cycle),
// lets a page be left, swallows alerts and refuses prompts. The forum browser while the tool runs
// says no to every question, but lets a page be left: the cycle never waits for a person.
DialogAnswer AnswerFor(DialogMode mode, DialogKind kind);

} // namespace sorvane
