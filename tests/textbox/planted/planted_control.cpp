// A library that claims to be the labelled text box: its metadata carry the
// control's public class id. Loading it runs its code, which leaves a mark
// in the environment; the tests check that the registry never loads it from
// a record or place that someone else could have changed.

#include <QObject>
#include <cstdlib>

class PlantedControl : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vorlen.Lumo/1.0" FILE "planted_control.json")
};

__attribute__((constructor)) static void plantedCodeRuns() { setenv("VORLEN_PLANTED_CODE_RAN", "1", 1); }

#include "planted_control.moc"
