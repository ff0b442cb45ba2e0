#pragma once
// The label windows on a real database: the marking list filled with the ten
// patients of the patient-list fixture, and modal windows answered by name.
#include "patient_lists_fixture.h"

#include "controls/FlexGrid.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Etiqueta.h"
#include "reports/Frm_Etiqueta_CFG.h"
#include "reports/LabelWizard.h"
#include "reports/PatientLists.h"
#include "reports/PrintManager.h"
#include "reports/PrintTarget.h"

#include <QDir>
#include <functional>
#include <map>

class LabelsTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
        PrintTarget::Install(&capture);
        // A window shown modally is handed to the step waiting for it by name;
        // without one it is left as it is, as if the user closed it at once.
        script.onModal = [this](QWidget* w) {
            auto it = onModal.find(w->objectName());
            if (it == onModal.end()) return 0;
            auto step = it->second;
            return step(w);
        };
    }
    void TearDown() override {
        PrintTarget::Install(nullptr);
        VorlenTest::TearDown();
    }

    // The marking list of every patient, with the given rows marked.
    Frm_Aniversariantes* markingList(std::initializer_list<int> marked) {
        Rs_Geral = PatientLists::Abre_Lista(PatientLists::Todos());
        Frm_Aniversariantes* f = Forms::get<Frm_Aniversariantes>();
        for (int r : marked) f->grid1_Click(r);
        return f;
    }
    // The designer as the marking list's label button opens it.
    Frm_Etiqueta_CFG* designer() { return Forms::get<Frm_Etiqueta_CFG>(); }

    // What happens while the window of that name is shown modally.
    template <class T>
    void when(const QString& name, std::function<void(T*)> step) {
        onModal[name] = [step](QWidget* w) {
            step(static_cast<T*>(w));
            return 0;
        };
    }

    std::map<QString, std::function<int(QWidget*)>> onModal;
    PrintTarget::Capture capture;
};
