/*
 * Lays out the printed patient list in code and shows it for a list that has already been run. The
 * constructor adds the bands from report header to report footer, with fixed labels and with text
 * boxes that each name a field of the list. Imprime_Lista_Pacientes then builds one such report,
 * ties it to the caller's command, replaces the heading and shows it.
 */
#include "reports/DR_REL_Por_Profissao.h"

#include "platform/DataEnvironment.h"
#include "controls/Rotinas_Formulario.h"

using namespace Report;

DR_REL_Por_Profissao::DR_REL_Por_Profissao() {
    Name = QStringLiteral("DR_REL_Por_Profissao");
    Caption = QStringLiteral("Relatório de Eleitores");
    ReportWidth = 10950;

    const FontStyle value = Font(8.25, true);
    const FontStyle small = Font(6);
    auto& s4 = addSection(QStringLiteral("Section4"), SectionKind::ReportHeader, 840);
    s4.controls = {
        label("Label27", "Agenda", 90, 420, 10590, 405, Font(14.25, true)),
        label("Label17", "%D", 6630, 90, 4155, 240, DefaultFont(), Align::Right),
    };
    auto& s2 = addSection(QStringLiteral("Section2"), SectionKind::PageHeader, 60);
    s2.controls = {
        line("Line2", 15, 30, 10710),
    };
    // Each phone box has to stay inside Shape1, which spans 9135 to 10725 across and 135 to 930
    // down: txtCom, the lowest, ends at 10695 and 855. Line3 at 1035 closes the band just above
    // its height of 1080.
    auto& s1 = addSection(QStringLiteral("Section1"), SectionKind::Detail, 1080);
    s1.controls = {
        textBox("Text1", "Nome", 495, 30, 5565, 240, value),
        // From the band's edge to the name: room for a code of six digits.
        textBox("txtCod_eleitor", "Id_Paciente", 0, 30, 480, 240, value),
        rect("Shape1", 9135, 135, 1590, 795),
        textBox("txtEndereco", "End", 45, 390, 4950, 240, value),
        label("Label15", "Logradouro", 45, 270, 1290, 240, small),
        textBox("txtBairro", "Bairro", 0, 765, 2325, 240, value),
        label("Label19", "Bairro:", 0, 615, 1290, 240, small),
        textBox("txtCidade", "Cidade", 2490, 765, 2205, 240, value),
        label("Label20", "Cidade:", 2505, 615, 1290, 240, small),
        textBox("txtCep", "Cep", 4860, 765, 1095, 240, value),
        label("Label21", "Cep:", 4875, 615, 1095, 240, small),
        textBox("txtTel", "Telefone", 9600, 150, 1080, 240, value),
        label("Label23", "Res:", 9150, 165, 390, 240, small),
        textBox("txtCel", "Tel_Cel", 9600, 375, 1080, 240, value),
        label("Label24", "Cel:", 9165, 390, 390, 240, small),
        textBox("txtCom", "Tel_Com", 9615, 615, 1080, 240, value),
        label("Label25", "Com:", 9165, 630, 390, 240, small),
        label("Label26", "Telefones:", 9120, 0, 855, 150, small),
        line("Line3", 15, 1035, 10680, LineStyle::Dot),
    };
    // The page figures sit side by side up to the right edge: %p ends at 10515, the slash covers
    // 10530 to 10665, and %P runs from 10695 to 10950, which is exactly ReportWidth.
    auto& s3 = addSection(QStringLiteral("Section3"), SectionKind::PageFooter, 270);
    s3.controls = {
        label("Label6", "%p", 10275, 0, 240, 240, DefaultFont(), Align::Right),
        label("Label7", "%P", 10695, 0, 255, 240),
        label("Label8", "/", 10530, 0, 135, 240, DefaultFont(), Align::Center),
        label("Label9", "Pagina", 9585, 15, 570, 255),
        line("Line4", 0, 225, 9585),
        label("Label1", "Vorlen", 60, 15, 9285, 240),
    };
    addSection(QStringLiteral("Section5"), SectionKind::ReportFooter, 0);
}

void Imprime_Lista_Pacientes(const QString& comando, const QString& titulo) {
    try {
        DR_REL_Por_Profissao report;
        report.DataMember = comando;
        // The heading is found by section name and position, so renaming Section4 or reordering
        // its controls would put the title elsewhere or fail.
        report.Sections(u"Section4").Controls(1).Caption = titulo;
        report.Show();
    } catch (const DbError& e) {
        // Only a DbError ends here; another exception goes on to the caller. The report is local
        // to the try, so it is already destroyed when the message shows.
        Mostra_Erro(e);
    }
}
