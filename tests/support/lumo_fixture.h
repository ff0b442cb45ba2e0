#pragma once
// Registers the Lumo control library built with the tests, in a registry
// folder of the test program's own ($VORLEN_CONTROLS points at a temporary
// folder), so that every window can create its Lumo_Text boxes. Call once at
// start; later calls do nothing. Never touches the user's own registry folder.

#include <QString>

void registerLumoForTests();
// The temporary registry folder (empty before registerLumoForTests()).
QString lumoTestRegistryFolder();
