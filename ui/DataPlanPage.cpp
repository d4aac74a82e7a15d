// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DataPlanPage.h"

#include "ByteFormat.h"
#include "DataPlan.h"
#include "PlanMonitor.h"
#include "UsageChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ft {

// The limits are tested from the highest down, and each belongs to the colour above it: 89.9 gives
// blue, 90 amber, 100 and more red.
QColor planBarColour(double percentUsed)
{
    if (percentUsed >= 100.0) {
        return {230, 70, 60};
    }
    if (percentUsed >= 90.0) {
        return {240, 170, 40};
    }
    return {70, 160, 240};
}

namespace {

// Allowance units as providers state them: powers of 1000.
constexpr double kUnits[] = {1e6, 1e9, 1e12};

} // namespace

// Builds the fields and figures, connects them, and only then fills them from the monitor. Edits
// stay in the widgets until apply() reads them through editedPlan() and hands them to the monitor;
// figures come back through statusChanged and showStatus(). The monitor is held by reference and
// must outlive the page.
DataPlanPage::DataPlanPage(PlanMonitor& monitor, QWidget* parent) : QWidget(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("pageDataPlan"));

    m_enabled = new QCheckBox(tr("&Follow a data plan"), this);
    m_enabled->setObjectName(QStringLiteral("chcPlan"));
    m_billingDay = new QSpinBox(this);
    m_billingDay->setObjectName(QStringLiteral("txtBillingDay"));
    m_billingDay->setRange(1, 31);
    // A note beside a field takes a second line rather than widen the window
    // (longer translations, larger fonts), but no more than that.
    const auto note = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        // Three fifths of the one-line width leaves room to break unevenly at a word: a text 300
        // pixels long gets at least 180.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) * 3 / 5);
        return label;
    };
    auto* billingNote = note(tr("(a day past the month's end means its last day)"));
    m_allowance = new QDoubleSpinBox(this);
    m_allowance->setObjectName(QStringLiteral("txtAllowance"));
    m_allowance->setRange(0, 999999);
    m_allowance->setDecimals(2);
    // Shown in place of the minimum, 0, which editedPlan() turns into a plan without an allowance.
    m_allowance->setSpecialValueText(tr("None"));
    m_allowanceUnit = new QComboBox(this);
    m_allowanceUnit->setObjectName(QStringLiteral("cboAllowanceUnit"));
    // The order must match kUnits, which is indexed by this box: index 1 is GB, 1e9 bytes.
    m_allowanceUnit->addItems({tr("MB"), tr("GB"), tr("TB")});
    auto* unitNote = note(tr("1 GB = 1,000,000,000 bytes, as providers count"));
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cboDirection"));
    // The index is cast to PlanDirection and back, so the entries must keep that type's order.
    m_direction->addItems({tr("Download and upload"), tr("Download only"), tr("Upload only")});
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("cboPlanInterfaces"));
    // These entries and the one added below are cast to PlanInterfaces by index, so their order
    // must follow that type.
    m_scope->addItems({tr("All interfaces"), tr("Hardware only"), tr("Chosen interfaces")});
    // A plan of networks counts what went over them, on any interface: a
    // phone's hotspot, whichever adapter reached it.
    m_scope->addItem(tr("Chosen networks"));
    m_interfaces = new QListWidget(this);
    m_interfaces->setObjectName(QStringLiteral("lstPlanInterfaces"));
    m_interfaces->setMaximumHeight(90);
    m_networks = new QListWidget(this);
    m_networks->setObjectName(QStringLiteral("lstPlanNetworks"));
    m_networks->setMaximumHeight(90);
    m_networks->setAccessibleName(tr("Networks"));
    m_alerts = new QLineEdit(this);
    m_alerts->setObjectName(QStringLiteral("txtAlerts"));
    m_alerts->setToolTip(tr("Percentages of the allowance, separated by commas"));
    m_apply = new QPushButton(tr("&Apply"), this);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblPlanMessage"));
    m_message->setWordWrap(true);

    auto* settingsBox = new QGroupBox(tr("Plan"), this);
    auto* form = new QFormLayout(settingsBox);
    form->addRow(m_enabled);
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(m_billingDay);
    dayRow->addWidget(billingNote, 1);
    auto* dayLabel = new QLabel(tr("&Billing period starts on day:"), this);
    dayLabel->setBuddy(m_billingDay);
    form->addRow(dayLabel, dayRow);
    auto* allowanceRow = new QHBoxLayout;
    allowanceRow->addWidget(m_allowance);
    allowanceRow->addWidget(m_allowanceUnit);
    allowanceRow->addWidget(unitNote, 1);
    auto* allowanceLabel = new QLabel(tr("Allo&wance per period:"), this);
    allowanceLabel->setBuddy(m_allowance);
    form->addRow(allowanceLabel, allowanceRow);
    form->addRow(tr("&Counts:"), m_direction);
    form->addRow(tr("&Interfaces:"), m_scope);
    form->addRow(QString(), m_interfaces);
    form->addRow(QString(), m_networks);
    form->addRow(tr("Alert at (% of allowance):"), m_alerts);
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(m_message, 1);
    applyRow->addWidget(m_apply);
    form->addRow(applyRow);

    const auto figure = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1StringView(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_period = figure("lblPlanPeriod");
    m_used = figure("lblPlanUsed");
    m_percent = new QProgressBar(this);
    m_percent->setObjectName(QStringLiteral("barPlanPercent"));
    // The fill stops at 100; the text on the bar is set separately by showStatus().
    m_percent->setRange(0, 100);
    m_daysLeft = figure("lblPlanDaysLeft");
    m_projection = figure("lblPlanProjection");
    m_perDay = figure("lblPlanPerDay");
    auto* statusBox = new QGroupBox(tr("This billing period"), this);
    auto* statusForm = new QFormLayout(statusBox);
    statusForm->addRow(tr("Period:"), m_period);
    statusForm->addRow(tr("Used:"), m_used);
    statusForm->addRow(tr("Of the allowance:"), m_percent);
    statusForm->addRow(tr("Days left:"), m_daysLeft);
    statusForm->addRow(tr("Projected at the end:"), m_projection);
    statusForm->addRow(tr("May still use per day:"), m_perDay);

    m_chart = new UsageChart(this);
    m_chart->setObjectName(QStringLiteral("planChart"));
    // Shown until the period has any traffic, so an empty chart says why.
    m_chart->setEmptyText(tr("The days of this billing period appear here as Flowtally records their "
                             "traffic, once a minute."));
    m_chart->setAccessibleName(tr("Days of the billing period"));

    auto* top = new QHBoxLayout;
    top->addWidget(settingsBox, 3);
    top->addWidget(statusBox, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chart, 1);

    // Both signals lead to the same method, which works out the state of all the fields from the
    // check box and the scope together.
    connect(m_enabled, &QCheckBox::toggled, this, &DataPlanPage::updateEnabled);
    connect(m_scope, &QComboBox::currentIndexChanged, this, &DataPlanPage::updateEnabled);
    connect(m_apply, &QPushButton::clicked, this, &DataPlanPage::apply);
    connect(&m_monitor, &PlanMonitor::statusChanged, this, &DataPlanPage::showStatus);

    // The first status is fetched here, since statusChanged tells only of later ones.
    showPlan(m_monitor.plan());
    showStatus(m_monitor.status());
    if (!m_monitor.problem().isEmpty())
        m_message->setText(m_monitor.problem());
}

// Rebuilds the list without losing ticks the user has not applied yet. If the plan names eth0 and
// wlan0 and names holds only eth0, both are listed; a name from the plan that the user has
// unticked stays listed, unticked.
void DataPlanPage::setKnownInterfaces(const QStringList& names)
{
    QStringList all = names;
    for (const QString& name : m_monitor.plan().chosen) {
        if (!all.contains(name))
            all.append(name);
    }
    // The ticks live only in the items, so they must be collected before clear() deletes them.
    QStringList checked;
    for (int i = 0; i < m_interfaces->count(); ++i) {
        if (m_interfaces->item(i)->checkState() == Qt::Checked)
            checked.append(m_interfaces->item(i)->text());
    }
    // An empty list has no ticks to keep, so the first filling takes them from the plan.
    if (m_interfaces->count() == 0)
        checked = m_monitor.plan().chosen;
    m_interfaces->clear();
    for (const QString& name : all) {
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(name, m_interfaces);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

// Unlike setKnownInterfaces(), this keeps no ticks from the old list: checked, a list of network
// keys, decides them all, so unapplied ticks survive only if the caller passes them in.
void DataPlanPage::showNetworkChoices(const QStringList& checked)
{
    m_networks->clear();
    QStringList listed;
    for (const PlanMonitor::NetworkChoice& choice : m_monitor.networkChoices()) {
        auto* item = new QListWidgetItem(choice.current ? tr("%1 (current)").arg(choice.name) : choice.name,
                                         m_networks);
        // The visible text may carry "(current)" and is translated, so editedPlan() reads the key
        // from here instead.
        item->setData(Qt::UserRole, choice.key);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(choice.key) ? Qt::Checked : Qt::Unchecked);
        listed.append(choice.key);
    }
    // A network the plan names that is neither current nor in the ledger
    // keeps its place, by its key.
    for (const QString& key : checked) {
        if (listed.contains(key))
            continue;
        auto* item = new QListWidgetItem(key, m_networks);
        item->setData(Qt::UserRole, key);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// Fills the fields from a plan, the reverse of editedPlan().
void DataPlanPage::showPlan(const PlanSettings& plan)
{
    m_enabled->setChecked(plan.enabled);
    m_billingDay->setValue(plan.billingDay);
    // No allowance becomes 0, which the field shows as "None".
    const double bytes = static_cast<double>(plan.allowance.value_or(0));
    // GB unless another unit suits better. 500,000,000 bytes show as 500 MB and 2e12 as 2 TB, but
    // 1.5e12 is not a whole number of TB and shows as 1500 GB.
    int unit = 1;
    if (bytes > 0 && bytes < 1e9)
        unit = 0;
    else if (bytes >= 1e12 && std::fmod(bytes, 1e12) == 0)
        unit = 2;
    m_allowanceUnit->setCurrentIndex(unit);
    m_allowance->setValue(bytes / kUnits[unit]);
    m_direction->setCurrentIndex(static_cast<int>(plan.direction));
    m_scope->setCurrentIndex(static_cast<int>(plan.interfaces));
    QStringList alerts;
    for (const int percent : plan.thresholds)
        alerts.append(QString::number(percent));
    m_alerts->setText(alerts.join(QStringLiteral(", ")));
    // With no names given, the list offers the plan's own chosen interfaces until a caller
    // supplies the known ones.
    setKnownInterfaces({});
    showNetworkChoices(plan.networks);
    // The setters above emit their signals only when a value changes, so the first state has to be
    // worked out explicitly.
    updateEnabled();
}

void DataPlanPage::updateEnabled()
{
    const bool on = m_enabled->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_billingDay, m_allowance, m_allowanceUnit, m_direction,
                                                      m_scope, m_alerts}) {
        w->setEnabled(on);
    }
    // The interface list is only greyed out when another scope is selected, whereas the network
    // list below is hidden as well.
    m_interfaces->setEnabled(on && m_scope->currentIndex() == static_cast<int>(PlanInterfaces::Chosen));
    const bool byNetwork = m_scope->currentIndex() == static_cast<int>(PlanInterfaces::Networks);
    m_networks->setEnabled(on && byNetwork);
    m_networks->setVisible(byNetwork);
}

// Reads the fields without changing the page or the monitor. why must not be null; it is written
// only when nullopt is returned, and the first field that fails decides its text.
std::optional<PlanSettings> DataPlanPage::editedPlan(QString* why) const
{
    PlanSettings plan;
    plan.enabled = m_enabled->isChecked();
    plan.billingDay = m_billingDay->value();
    // A decimal amount times the unit can land just beside a whole number, and the cast below
    // would cut it down. The largest entry, 999999 TB, is about 1e18 bytes and fits in 64 bits.
    const double bytes = std::round(m_allowance->value() * kUnits[m_allowanceUnit->currentIndex()]);
    // At 0 the allowance stays unset, which is how a plan without one is stored.
    if (bytes > 0)
        plan.allowance = static_cast<std::uint64_t>(bytes);
    plan.direction = static_cast<PlanDirection>(m_direction->currentIndex());
    plan.interfaces = static_cast<PlanInterfaces>(m_scope->currentIndex());
    // The ticks are taken whatever the scope, so the choice is kept in the plan while another
    // scope is in use. Only a plan that counts chosen interfaces needs at least one.
    for (int i = 0; i < m_interfaces->count(); ++i) {
        if (m_interfaces->item(i)->checkState() == Qt::Checked)
            plan.chosen.append(m_interfaces->item(i)->text());
    }
    if (plan.interfaces == PlanInterfaces::Chosen && plan.chosen.isEmpty()) {
        *why = tr("Choose at least one interface to count.");
        return std::nullopt;
    }
    // Handled like the interfaces: kept for any scope, required only when the plan counts
    // networks.
    for (int i = 0; i < m_networks->count(); ++i) {
        if (m_networks->item(i)->checkState() == Qt::Checked)
            plan.networks.append(m_networks->item(i)->data(Qt::UserRole).toString());
    }
    if (plan.interfaces == PlanInterfaces::Networks && plan.networks.isEmpty()) {
        *why = tr("Choose at least one network to count.");
        return std::nullopt;
    }
    // Starts from nothing, so that the plan holds just the percentages in the field and an empty
    // field means no alerts.
    plan.thresholds.clear();
    // Empty parts are skipped, so "80,,90," reads as 80 and 90. A part of spaces alone is not
    // empty and is refused below.
    for (const QString& part : m_alerts->text().split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Trimmed again once the sign is gone: "90 %" becomes "90 " and then 90.
        const int percent = part.trimmed().remove(u'%').trimmed().toInt(&ok);
        // Values above 100 are accepted, for alerts after the allowance has been exceeded.
        if (!ok || percent < 1 || percent > 1000) {
            *why = tr("\"%1\" is not a percentage from 1 to 1000.").arg(part.trimmed());
            return std::nullopt;
        }
        // Repeated values are dropped here and the rest sorted below: "90, 80, 90" becomes 80, 90.
        if (!plan.thresholds.contains(percent))
            plan.thresholds.append(percent);
    }
    std::sort(plan.thresholds.begin(), plan.thresholds.end());
    return plan;
}

// The two failures differ: fields that cannot be read leave the monitor's plan untouched, while a
// failed save still leaves the new plan in use.
bool DataPlanPage::apply()
{
    QString why;
    const std::optional<PlanSettings> plan = editedPlan(&why);
    if (!plan) {
        m_message->setText(why);
        return false;
    }
    if (!m_monitor.setPlan(*plan, &why)) {
        m_message->setText(tr("The plan is used, but could not be saved: %1").arg(why));
        return false;
    }
    // Replaces any earlier message; without a problem the text is empty and the line clears.
    m_message->setText(m_monitor.problem());
    return true;
}

// Runs once from the constructor and then on each statusChanged. The days and the direction are
// read from the monitor, the other figures from status.
void DataPlanPage::showStatus(const std::optional<PlanStatus>& status)
{
    const QLocale locale;
    std::vector<UsageChart::Slot> bars;
    for (const PlanMonitor::Day& d : m_monitor.days()) {
        // A direction the plan does not count is drawn as zero, so the bars agree with the plan.
        // With upload only, a day of 300 received and 40 sent shows 0 and 40.
        const std::uint64_t received = m_monitor.plan().direction == PlanDirection::Upload ? 0 : d.received;
        const std::uint64_t sent = m_monitor.plan().direction == PlanDirection::Download ? 0 : d.sent;
        bars.push_back(
            {QString::number(d.date.day()), locale.toString(d.date, QLocale::LongFormat), received, sent});
    }
    // Set before the test for a status, so the chart is brought up to date without one too.
    m_chart->setSlots(std::move(bars));
    if (!status) {
        for (QLabel* l : {m_period, m_used, m_daysLeft, m_projection, m_perDay})
            l->setText(QStringLiteral("-"));
        m_percent->setValue(0);
        m_percent->setFormat(tr("No plan"));
        // An empty palette drops the colour set for an earlier status.
        m_percent->setPalette(QPalette());
        return;
    }
    m_period->setText(tr("%1 to %2")
                          .arg(locale.toString(status->periodStart, QLocale::ShortFormat),
                               locale.toString(status->periodEnd, QLocale::ShortFormat)));
    if (status->hasAllowance()) {
        m_used->setText(tr("%1 of %2").arg(planAmount(status->usedBytes), planAmount(*status->allowance)));
        const double percent = status->percentUsed();
        // Rounded down so the bar is not full before the allowance is used up: 99.97 fills it to
        // 99. Anything past the allowance, such as 130, is held at 100.
        m_percent->setValue(static_cast<int>(std::min(100.0, std::floor(percent))));
        // The text has none of the bar's placeholders such as %p, so it is shown as it stands and
        // not replaced by the capped value.
        m_percent->setFormat(planPercentUsed(*status) + QStringLiteral(" %"));
        // The same colours as the overlay's bar: near the allowance and past it.
        QPalette pal = m_percent->palette();
        // Highlight is the palette role for the filled part; the other colours stay as they were.
        pal.setColor(QPalette::Highlight, planBarColour(percent));
        m_percent->setPalette(pal);
        m_perDay->setText(planAmount(status->remainingPerDay()));
    } else {
        m_used->setText(planAmount(status->usedBytes));
        m_percent->setValue(0);
        m_percent->setFormat(tr("No allowance"));
        // Without an allowance there is nothing left to divide among the days.
        m_perDay->setText(QStringLiteral("-"));
    }
    m_daysLeft->setText(QString::number(status->daysLeft));
    // The days left and the projection do not depend on an allowance, so both are shown for any
    // status.
    m_projection->setText(planAmount(status->projectedBytes));
}

} // namespace ft
