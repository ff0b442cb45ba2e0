#pragma once
// Registers the Lumo control library built with the tests, in a registry
// folder of the test program's own ($VORLEN_CONTROLS points at a temporary
// folder), so that every window can create its Lumo_Text boxes. Call once at
// start; later calls do nothing. Never touches the user's own registry folder.

#include <QString>

void registerLumoForTests();
// The temporary registry folder (empty before registerLumoForTests()).
QString lumoTestRegistryFolder();

#include <functional>
#include <vector>

class QWidget;
// Keys a labelled text box turns into no change of its text, each sent to the
// box's inner text box: the apostrophe it refuses, a copy, and an apostrophe
// committed by an input method (which has no key release).
struct KeyThatChangesNothing {
    const char* name;
    std::function<void(QWidget*)> send;
};
const std::vector<KeyThatChangesNothing>& keysThatChangeNothing();
