/*
 * Prints one professional's bookings of a day. Imprime_Agenda_Do_Dia runs the command "Agenda",
 * builds the report, whose DataMember names that same command, writes the two header lines over
 * placeholder captions and shows it. The command must run before the report is shown, and the
 * column aliases of the SQL must match the fields named by the text boxes in the constructor.
 */
#include "agenda/Dr_Agenda_1.h"

#include "platform/DataEnvironment.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/QueryCatalog.h"

#include <QFontMetricsF>
#include <QLocale>

#include <cmath>

using namespace Report;

namespace {

// One row per booking of the professional on the day, in the order of the
// day: time, the patient's name and the booking's note. A booking whose
// patient row is gone still prints, with an empty name.
constexpr char ListaAgendaSql[] =
    "SELECT a.Hora AS Hora, p.nome AS NOME, a.obs AS Obs "
    "FROM Agenda a LEFT JOIN Paciente p ON p.id_paciente = a.Paciente "
    "WHERE a.Data = :pdata AND a.Medico = CAST(:PPROF AS INTEGER) "
    "ORDER BY a.Hora, a.id";

const QueryRegistrar queries({
    {"SP_LISTA_AGENDA", QueryKind::Select, {"pdata", "PPROF"}, ListaAgendaSql},
});

// The values handed to DE::Run carry no names, so they must follow the order given here: day, then
// professional.
const DeCommandRegistrar commands({
    {"Agenda", {"pdata", "PPROF"}, ListaAgendaSql},
});

}  // namespace

Dr_Agenda_1::Dr_Agenda_1() {
    Name = QStringLiteral("Dr_Agenda_1");
    Caption = QStringLiteral("Relatório de agendamento de eventos");
    DataMember = QStringLiteral("Agenda");
    ReportWidth = 11130;

    // The order of these controls matters: the print function reaches the first and third by
    // position to set the day and professional lines.
    auto& s4 = addSection(QStringLiteral("Section4"), SectionKind::ReportHeader, 1245);
    s4.controls = {
        label("Label27", "Agenda", 255, 345, 10710, 540, Font(20.25, true)),
        label("Label17", "%D", 6870, 45, 4155, 240, DefaultFont(), Align::Right),
        label("Label3", "Agenda", 255, 885, 10740, 300, Font(11.25, true)),
    };
    auto& s2 = addSection(QStringLiteral("Section2"), SectionKind::PageHeader, 300);
    s2.controls = {
        label("Label1", "Hora", 45, 15, 720, 240, Font(8.25, true)),
        label("Label2", "Nome", 825, 15, 1290, 240, Font(8.25, true)),
        label("Label4", "Obs:", 5025, 15, 1290, 240, Font(8.25, true)),
        line("Line2", 30, 255, 10965),
    };
    auto& s1 = addSection(QStringLiteral("Section1"), SectionKind::Detail, 510);
    s1.controls = {
        textBox("txtHora", "Hora", 90, 75, 600, 240, Font(9.75), "hh:mm"),
        textBox("txtResponsavel", "NOME", 765, 75, 4095, 240, Font(9.75)),
        textBox("txtObs", "Obs", 4965, 60, 6105, 450, Font(9.75)),
        line("Line3", 30, 495, 11055, LineStyle::Dot),
    };
    auto& s3 = addSection(QStringLiteral("Section3"), SectionKind::PageFooter, 285);
    s3.controls = {
        label("Label6", "%p", 10455, 15, 240, 240, DefaultFont(), Align::Right),
        label("Label7", "%P", 10875, 15, 255, 240),
        label("Label8", "/", 10710, 15, 135, 240, DefaultFont(), Align::Center),
        label("Label9", "Pagina", 9765, 30, 570, 255),
        line("Line4", 0, 225, 9585),
        label("Label5", "Vorlen", 60, 15, 9285, 240),
    };
    addSection(QStringLiteral("Section5"), SectionKind::ReportFooter, 0);
}

// A Tuesday gives "Agenda - terça-feira - dd/mm/yyyy", in Portuguese whatever the system language.
QString Linha_Dia_Agenda(const QDate& dia) {
    static const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("Agenda - ") + ptBR.dayName(dia.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(" - ") +
           dia.toString(QStringLiteral("dd/MM/yyyy"));
}

QString Linha_Profissional_Agenda(const QString& nomeMedico, const QString& especialidade, const QString& horaIni,
                                  const QString& horaFin) {
    return QStringLiteral("Profissional - ") + nomeMedico + QStringLiteral(" - ") + especialidade +
           QStringLiteral(" Horário: ") + horaIni + QStringLiteral(" as ") + horaFin;
}

QString Linha_Profissional_Agenda(const QString& nomeMedico, const QString& especialidade, const QString& horaIni,
                                  const QString& horaFin, const FontStyle& fonte, int largura) {
    const QString inteira = Linha_Profissional_Agenda(nomeMedico, especialidade, horaIni, horaFin);
    bool cortada = false;
    // Called only to measure: the shortened text is dropped and the flag tells whether the line
    // was too wide.
    elideLine(inteira, fonte, largura, &cortada);
    if (!cortada) return inteira;
    // These two pieces repeat the wording of the four-argument version, so a change there must be
    // made here too.
    const QString horas = QStringLiteral(" Horário: ") + horaIni + QStringLiteral(" as ") + horaFin;
    const QString quem = QStringLiteral("Profissional - ") + nomeMedico + QStringLiteral(" - ") + especialidade;
    // The part before the hours shrinks until the whole line fits.
    const int passo = TwipsPerPoint * 2;
    // Starts from the width the hours leave over and gives up two points a round: with 10740 twips
    // and hours measuring 3000, the tries are 7740, 7700, 7660 and so on.
    for (int resta = largura - static_cast<int>(std::ceil(inkWidth(horas, QFontMetricsF(twipFont(fonte)))));
         resta > 0; resta -= passo) {
        const QString linha = elideLine(quem, fonte, resta) + horas;
        // The joined line is measured again, since the widths of the two parts need not add up
        // exactly to that of the whole.
        elideLine(linha, fonte, largura, &cortada);
        if (!cortada) return linha;
    }
    // Reached when no width tried was small enough, or when the hours alone fill the line. They
    // are then returned uncut, without their leading space, even if wider than asked.
    return horas.trimmed();
}

void Imprime_Agenda_Do_Dia(const QDate& dia, const QString& idMedico, const QString& nomeMedico,
                           const QString& especialidade, const QString& horaIni, const QString& horaFin) {
    bool numero = false;
    // The id is rebuilt from the parsed number below, so spaces or leading zeros in the text do
    // not reach the query.
    const qlonglong id = idMedico.trimmed().toLongLong(&numero);
    if (!numero || !dia.isValid()) return;
    try {
        DE::Close(u"Agenda");
        DE::Run(u"Agenda", {dia.toString(QStringLiteral("dd/MM/yyyy")), QString::number(id)});
        Dr_Agenda_1 report;
        report.Sections(u"Section4").Controls(1).Caption = Linha_Dia_Agenda(dia);
        Control& profissional = report.Sections(u"Section4").Controls(3);
        // The font and width come from the label itself, so altering it in the constructor also
        // changes where the line is cut.
        profissional.Caption = Linha_Profissional_Agenda(nomeMedico, especialidade, horaIni, horaFin,
                                                         profissional.Font, report.TextWidth(profissional));
        report.Show();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}
