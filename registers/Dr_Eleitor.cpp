#include "registers/Dr_Eleitor.h"

#include "platform/DataEnvironment.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "reports/PrintTarget.h"

#include <cmath>
#include <memory>

using namespace Report;

namespace {

// The patient whose code is the number in the text (leading zeros and blanks
// allowed; any other text finds nobody), with the names of its profession and
// civil status.
constexpr char ListaPacienteIdSql[] =
    "SELECT p.nome AS Nome, p.id_paciente AS Id_Paciente, p.Nasc AS NASC, p.EMAIL AS email, p.\"End\" AS \"END\", "
    "p.Bairro AS Bairro, p.Cidade AS Cidade, p.cep AS Cep, p.telefone AS TELEFONE, p.Tel_CEL AS Tel_CEL, "
    "p.Tel_COM AS Tel_COM, p.DDD AS DDD, p.a_natu AS A_NATU, p.obs AS Obs, p.A_HPP AS A_HPP, p.A_hf AS A_HF, "
    "p.A_hs AS A_HS, pr.Desc_profissao AS Desc_profissao, ec.desc_civil AS Desc_Civil "
    "FROM Paciente p "
    "LEFT JOIN Profissao pr ON pr.Cod_profissao = p.\"profissão\" "
    "LEFT JOIN estado_civil ec ON ec.id = p.a_esci "
    "WHERE p.id_paciente = CASE WHEN trim(:pid) <> '' AND ltrim(trim(:pid), '0123456789') = '' "
    "THEN CAST(trim(:pid) AS BIGINT) END";

const QueryRegistrar queries({
    {"SP_LISTA_PACIENTE_ID", QueryKind::Select, {"pid"}, ListaPacienteIdSql},
});

const DeCommandRegistrar commands({
    {"paciente", {"pid"}, ListaPacienteIdSql},
});

}  // namespace

Dr_Eleitor::Dr_Eleitor() {
    Name = QStringLiteral("Dr_Eleitor");
    Caption = QStringLiteral("Cadastro de Eleitor");
    DataMember = QStringLiteral("paciente");
    ReportWidth = 9870;

    const FontStyle box = Font(12, true);
    auto& s2 = addSection(QStringLiteral("Section2"), SectionKind::PageHeader, 570);
    s2.controls = {
        label("Label27", "Ficha Cadastral", 3615, 30, 3285, 540, Font(20.25, true)),
        line("Line3", 45, 525, 9825),
    };
    // A code, a phone, an e-mail address or a birthplace shown in part reads
    // as another: those boxes print their value smaller or over the room
    // under them, never cut.
    auto& s1 = addSection(QStringLiteral("Section1"), SectionKind::Detail, 7665);
    s1.controls = {
        rect("Shape3", 75, 2565, 9750, 960),
        rect("Shape1", 8010, 105, 1815, 1140),
        textBox("txtNome", "Nome", 495, 270, 5625, 240, box),
        label("Label1", "Nome:", 465, 30, 1290, 240),
        // Up to the name's edge, so a code of six digits prints whole.
        whole(textBox("txtCod_eleitor", "Id_Paciente", 15, 270, 475, 240, box)),
        label("Label2", "Cod:", 30, 30, 420, 240),
        textBox("txtNasc", "NASC", 30, 870, 1245, 240, box),
        label("Label5", "Nascimento", 45, 660, 1290, 240),
        whole(textBox("txtEmail", "email", 4950, 900, 3000, 240, box)),
        label("Label8", "Email:", 4995, 660, 915, 240),
        textBox("txtEndereco", "END", 60, 1725, 4575, 240, box),
        label("Label9", "Logradouro", 60, 1500, 1290, 240),
        line("Line1", 75, 2100, 9630),
        textBox("txtBairro", "Bairro", 4755, 1740, 1785, 240, box),
        label("Label12", "Bairro:", 4740, 1500, 1290, 240),
        textBox("txtCidade", "Cidade", 6600, 1755, 1860, 240, box),
        label("Label13", "Cidade:", 6600, 1500, 1290, 240),
        whole(textBox("txtCep", "Cep", 8520, 1770, 1140, 240, box)),
        label("Label14", "Cep:", 8505, 1500, 1290, 240),
        line("Line2", 15, 1425, 9825),
        textBox("txtDesc_profissao", "Desc_profissao", 6120, 2220, 3645, 240, box),
        label("Label16", "Profissao:", 5265, 2265, 810, 240),
        whole(textBox("txtTel", "TELEFONE", 8520, 195, 1185, 240, box)),
        label("Label18", "Tel:", 8070, 225, 390, 240),
        whole(textBox("txtCel", "Tel_CEL", 8535, 525, 1185, 240, box)),
        label("Label19", "Cel:", 8085, 555, 390, 240),
        whole(textBox("txtCom", "Tel_COM", 8535, 855, 1185, 240, box)),
        label("Label20", "Com:", 8085, 885, 390, 240),
        textBox("txtObs", "Obs", 150, 2610, 9615, 810, box),
        label("Label21", "Observações", 90, 2340, 1050, 240),
        label("Label25", "Telefones:", 6825, 165, 855, 240),
        label("Label24", "Endereço", 75, 1215, 1575, 165),
        textBox("Text1", "Desc_Civil", 1365, 900, 1785, 240, box),
        label("Label3", "Estado civil", 1410, 660, 915, 240),
        rect("Shape2", 75, 3750, 9705, 2535),
        textBox("Text2", "A_HPP", 150, 3795, 9570, 2385, box),
        label("Label4", "Anamnese", 90, 3525, 1050, 240),
        rect("Shape4", 30, 6585, 4890, 960),
        textBox("Text3", "A_HF", 105, 6630, 4755, 810, box),
        label("Label6", "História familiar", 45, 6360, 1455, 240),
        rect("Shape5", 4980, 6585, 4785, 960),
        textBox("Text4", "A_HS", 5055, 6630, 4650, 810, box),
        label("Label7", "História Social", 4995, 6360, 1710, 240),
        // Ends a blank's width before the e-mail, so the two never print as one run.
        whole(textBox("Text5", "A_NATU", 3180, 900, 1710, 240, box)),
        label("Label10", "Naturalidade", 3225, 660, 915, 240),
        whole(textBox("Text6", "DDD", 7380, 465, 510, 240, box)),
        label("Label11", "DDD:", 6870, 480, 450, 240),
    };
    auto& s3 = addSection(QStringLiteral("Section3"), SectionKind::PageFooter, 285);
    s3.controls = {
        line("Line4", 0, 225, 9810),
        label("Label28", "Vorlen", 60, 15, 9285, 240),
    };
}

Document Dr_Eleitor::Ficha(const Recordset& rows, const QDate& today) const {
    Document doc = Layout(rows, today);
    if (doc.pages.size() != 1) return doc;

    // Each consultation adds a line to the anamnesis: a box of the sheet
    // holds its first lines, and what did not fit follows on the next pages
    // under the box's caption, at the box's width, so no line of the record
    // is left off the paper.
    struct Continua {
        const char* caixa;
        const char* titulo;
    };
    const Continua caixas[] = {{"txtObs", "Observações"},
                               {"Text2", "Anamnese"},
                               {"Text3", "História familiar"},
                               {"Text4", "História Social"}};
    const Page primeira = doc.pages[0];
    const int topo = Sections(u"Section2").Height;
    const int rodape = Setup.bodyHeight() - Sections(u"Section3").Height;
    std::vector<DisplayItem> fixos;  // title, rules and product line of every page
    for (const DisplayItem& it : primeira.items)
        if (it.section == QLatin1String("Section2") || it.section == QLatin1String("Section3")) fixos.push_back(it);

    int y = rodape;  // no continuation page yet
    auto novaPagina = [&] {
        Page p;
        p.number = static_cast<int>(doc.pages.size()) + 1;
        p.items = fixos;
        doc.pages.push_back(std::move(p));
        y = topo + 120;
    };
    auto texto = [](const QString& control, const QRect& box, const QStringList& lines, const FontStyle& font) {
        DisplayItem it;
        it.kind = ItemKind::Text;
        it.section = QStringLiteral("Section1");
        it.control = control;
        it.box = box;
        it.lines = lines;
        it.text = lines.join(u'\n');
        it.textWidth = box.width();
        it.font = font;
        return it;
    };
    for (const Continua& c : caixas) {
        const DisplayItem* it = primeira.first(QString::fromLatin1(c.caixa));
        if (!it) continue;
        const QStringList todas = fitText(it->text, it->font, it->box.width(), 1 << 28);
        QStringList resto = todas.mid(it->lines.size());
        while (!resto.isEmpty() && resto.front().trimmed().isEmpty()) resto.removeFirst();
        if (resto.isEmpty()) continue;
        // The box ends where its lines do, not in "…": the rest follows.
        for (DisplayItem& d : doc.pages[0].items)
            if (d.control == it->control) {
                d.lines = todas.mid(0, it->lines.size());
                d.firstAdvance = -1;
            }
        const int alturaLinha = static_cast<int>(std::ceil(lineHeight(it->font)));
        const int alturaTitulo = 300;
        bool titulo = true;
        while (!resto.isEmpty()) {
            const int cabe = (rodape - y - (titulo ? alturaTitulo : 0)) / alturaLinha;
            if (cabe < 1) {
                novaPagina();
                titulo = true;  // each page says whose lines it carries on
                continue;
            }
            if (titulo) {
                doc.pages.back().items.push_back(texto(QStringLiteral("Continua_") + it->control, QRect(90, y, 9705, 240),
                                                       {QString::fromUtf8(c.titulo) + QStringLiteral(" (continuação)")},
                                                       DefaultFont()));
                y += alturaTitulo;
                titulo = false;
            }
            const QStringList parte = resto.mid(0, cabe);
            resto = resto.mid(parte.size());
            doc.pages.back().items.push_back(
                texto(it->control, QRect(150, y, it->box.width(), alturaLinha * int(parte.size())), parte, it->font));
            y += alturaLinha * int(parte.size()) + 180;
        }
    }

    // Loose pages of one patient go back in order by their numbers.
    const int total = static_cast<int>(doc.pages.size());
    if (total > 1)
        for (Page& p : doc.pages) {
            DisplayItem n = texto(QStringLiteral("Pagina"), QRect(7845, rodape + 15, 1965, 240),
                                  {QStringLiteral("Pagina %1 / %2").arg(p.number).arg(total)}, DefaultFont());
            n.section = QStringLiteral("Section3");
            n.align = Align::Right;
            p.items.push_back(std::move(n));
        }
    return doc;
}

void Imprime_Ficha_Paciente(const QString& codigo) {
    if (codigo.trimmed().isEmpty()) return;
    try {
        DE::Close(u"paciente");
        DE::Run(u"paciente", {codigo});
        // The patient as read now: printing on another printer's paper lays
        // the same sheet out again.
        const auto rows = std::make_shared<const Recordset>(DE::Result(u"paciente"));
        const QDate today = Seams::Today();
        const Dr_Eleitor report;
        PrintTarget::Preview(Printable(report.Setup, [report, rows, today](const PageSetup& setup) {
            Dr_Eleitor onPaper = report;
            onPaper.Setup = setup;
            return onPaper.Ficha(*rows, today);
        }));
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}
