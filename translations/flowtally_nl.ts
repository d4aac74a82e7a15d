<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>ft::ApplicationsPage</name>
    <message>
        <source>%1
Received: %2 bytes
Sent: %3 bytes
Total: %4 bytes</source>
        <translation>%1
Ontvangen: %2 bytes
Verzonden: %3 bytes
Totaal: %4 bytes</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Toepassing</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>Gebruik</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
    <message>
        <source>Other (UDP, QUIC, system)</source>
        <translation>Overig (UDP, QUIC, systeem)</translation>
    </message>
    <message>
        <source>%1: no applications recorded.</source>
        <translation>%1: geen toepassingen vastgelegd.</translation>
    </message>
    <message>
        <source>Source: exact counters (flowtally-counterd). The figures per application cover every packet of every protocol, headers included; Other is what no application sent or received, and what was counted before the counters ran.</source>
        <translation>Bron: exacte tellers (flowtally-counterd). De cijfers per toepassing omvatten elk pakket van elk protocol, headers inbegrepen; Overig is wat geen toepassing verzond of ontving, en wat geteld werd voordat de tellers liepen.</translation>
    </message>
    <message>
        <source>Source: TCP connections (socket diagnostics). The figures per application cover the payload of its TCP connections. Other is the rest of the counted traffic: UDP (QUIC, DNS, calls), headers and the system&apos;s own. The exact counters of every protocol can be turned on in the settings.</source>
        <translation>Bron: TCP-verbindingen (socketdiagnose). De cijfers per toepassing omvatten de inhoud van haar TCP-verbindingen. Overig is de rest van het getelde verkeer: UDP (QUIC, DNS, gesprekken), headers en dat van het systeem zelf. De exacte tellers van elk protocol kunnen in de instellingen worden aangezet.</translation>
    </message>
</context>
<context>
    <name>ft::CounterSwitch</name>
    <message>
        <source>Exact application counting</source>
        <translation>Exacte telling per toepassing</translation>
    </message>
    <message>
        <source>On: flowtally-counterd counts every protocol of every application.</source>
        <translation>Aan: flowtally-counterd telt elk protocol van elke toepassing.</translation>
    </message>
    <message>
        <source>Off: the applications&apos; figures cover their TCP connections only.</source>
        <translation>Uit: de cijfers van de toepassingen omvatten alleen hun TCP-verbindingen.</translation>
    </message>
    <message>
        <source>Turn it on with: %1</source>
        <translation>Zet het aan met: %1</translation>
    </message>
    <message>
        <source>Turn Off…</source>
        <translation>Uitzetten…</translation>
    </message>
    <message>
        <source>Turn On…</source>
        <translation>Aanzetten…</translation>
    </message>
    <message>
        <source>Asks for an administrator&apos;s password</source>
        <translation>Vraagt om het wachtwoord van een beheerder</translation>
    </message>
    <message>
        <source>Only a copy installed from the package can switch the service</source>
        <translation>Alleen een uit het pakket geïnstalleerde kopie kan de dienst schakelen</translation>
    </message>
    <message>
        <source>The switch failed.</source>
        <translation>Het schakelen is mislukt.</translation>
    </message>
    <message>
        <source>Not changed: no administrator&apos;s permission.</source>
        <translation>Niet gewijzigd: geen toestemming van een beheerder.</translation>
    </message>
    <message>
        <source>The switch failed: %1</source>
        <translation>Het schakelen is mislukt: %1</translation>
    </message>
    <message>
        <source>status %1</source>
        <translation>status %1</translation>
    </message>
    <message>
        <source>The switch failed: %1 could not be started.</source>
        <translation>Het schakelen is mislukt: %1 kon niet worden gestart.</translation>
    </message>
</context>
<context>
    <name>ft::DataPlanPage</name>
    <message>
        <source>&amp;Follow a data plan</source>
        <translation>Een databundel &amp;bijhouden</translation>
    </message>
    <message>
        <source>(a day past the month&apos;s end means its last day)</source>
        <translation>(een dag na het einde van de maand telt als de laatste dag)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Geen</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>1 GB = 1,000,000,000 bytes, as providers count</source>
        <translation>1 GB = 1.000.000.000 bytes, zoals providers rekenen</translation>
    </message>
    <message>
        <source>Download and upload</source>
        <translation>Download en upload</translation>
    </message>
    <message>
        <source>Download only</source>
        <translation>Alleen download</translation>
    </message>
    <message>
        <source>Upload only</source>
        <translation>Alleen upload</translation>
    </message>
    <message>
        <source>All interfaces</source>
        <translation>Alle interfaces</translation>
    </message>
    <message>
        <source>Hardware only</source>
        <translation>Alleen hardware</translation>
    </message>
    <message>
        <source>Chosen interfaces</source>
        <translation>Gekozen interfaces</translation>
    </message>
    <message>
        <source>Percentages of the allowance, separated by commas</source>
        <translation>Percentages van de bundelgrootte, gescheiden door komma&apos;s</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Toepassen</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Bundel</translation>
    </message>
    <message>
        <source>&amp;Billing period starts on day:</source>
        <translation>Factuur&amp;periode begint op dag:</translation>
    </message>
    <message>
        <source>Allo&amp;wance per period:</source>
        <translation>Bundel&amp;grootte per periode:</translation>
    </message>
    <message>
        <source>&amp;Counts:</source>
        <translation>&amp;Meetellen:</translation>
    </message>
    <message>
        <source>&amp;Interfaces:</source>
        <translation>&amp;Interfaces:</translation>
    </message>
    <message>
        <source>Alert at (% of allowance):</source>
        <translation>Waarschuwen bij (% van de bundel):</translation>
    </message>
    <message>
        <source>This billing period</source>
        <translation>Deze factuurperiode</translation>
    </message>
    <message>
        <source>Period:</source>
        <translation>Periode:</translation>
    </message>
    <message>
        <source>Used:</source>
        <translation>Verbruikt:</translation>
    </message>
    <message>
        <source>Of the allowance:</source>
        <translation>Van de bundel:</translation>
    </message>
    <message>
        <source>Days left:</source>
        <translation>Resterende dagen:</translation>
    </message>
    <message>
        <source>Projected at the end:</source>
        <translation>Verwacht aan het einde:</translation>
    </message>
    <message>
        <source>May still use per day:</source>
        <translation>Nog te gebruiken per dag:</translation>
    </message>
    <message>
        <source>Days of the billing period</source>
        <translation>Dagen van de factuurperiode</translation>
    </message>
    <message>
        <source>Choose at least one interface to count.</source>
        <translation>Kies ten minste één interface om mee te tellen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a percentage from 1 to 1000.</source>
        <translation>&quot;%1&quot; is geen percentage van 1 tot en met 1000.</translation>
    </message>
    <message>
        <source>The plan is used, but could not be saved: %1</source>
        <translation>De bundel wordt gebruikt, maar kon niet worden opgeslagen: %1</translation>
    </message>
    <message>
        <source>No plan</source>
        <translation>Geen bundel</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 t/m %2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 van %2</translation>
    </message>
    <message>
        <source>No allowance</source>
        <translation>Geen bundelgrootte</translation>
    </message>
    <message>
        <source>The days of this billing period appear here as Flowtally records their traffic, once a minute.</source>
        <translation>De dagen van deze factuurperiode verschijnen hier zodra Flowtally hun verkeer vastlegt, eens per minuut.</translation>
    </message>
    <message>
        <source>Chosen networks</source>
        <translation>Gekozen netwerken</translation>
    </message>
    <message>
        <source>Networks</source>
        <translation>Netwerken</translation>
    </message>
    <message>
        <source>%1 (current)</source>
        <translation>%1 (huidig)</translation>
    </message>
    <message>
        <source>Choose at least one network to count.</source>
        <translation>Kies minstens één netwerk om te tellen.</translation>
    </message>
</context>
<context>
    <name>ft::History</name>
    <message>
        <source>Are you sure that you want to reset the %1.</source>
        <translation>Weet u zeker dat u de %1 op nul wilt zetten?</translation>
    </message>
    <message>
        <source>Reset the Total Counter</source>
        <translation>Totaalteller op nul zetten</translation>
    </message>
    <message>
        <source>TODAY COUNTER</source>
        <translation>TELLER VAN VANDAAG</translation>
    </message>
    <message>
        <source>MONTH COUNTER</source>
        <translation>MAANDTELLER</translation>
    </message>
    <message>
        <source>LAST MONTH COUNTER</source>
        <translation>TELLER VAN VORIGE MAAND</translation>
    </message>
    <message>
        <source>TOTAL COUNTER</source>
        <translation>TOTAALTELLER</translation>
    </message>
    <message>
        <source>Today started on </source>
        <translation>Vandaag begonnen om </translation>
    </message>
    <message>
        <source>Total last reset is </source>
        <translation>Totaal laatst op nul gezet op </translation>
    </message>
</context>
<context>
    <name>ft::MeteredNetworks</name>
    <message>
        <source>metered: %1</source>
        <translation>met datalimiet: %1</translation>
    </message>
    <message>
        <source>%1 is a metered connection</source>
        <translation>%1 is een verbinding met datalimiet</translation>
    </message>
    <message>
        <source>No data plan counts its traffic. Start a plan for it on the Data Plan page.</source>
        <translation>Geen databundel telt het verkeer ervan. Begin er een bundel voor op de pagina Databundel.</translation>
    </message>
    <message>
        <source>Start a plan</source>
        <translation>Bundel beginnen</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Verbreken</translation>
    </message>
    <message>
        <source>The connection %1 could not be disconnected: %2</source>
        <translation>De verbinding %1 kon niet worden verbroken: %2</translation>
    </message>
</context>
<context>
    <name>ft::NetworksPage</name>
    <message>
        <source>Network</source>
        <translation>Netwerk</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>Gebruik</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Ontvangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Verzonden</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
    <message>
        <source>A network is NetworkManager&apos;s connection, or else the default gateway&apos;s hardware address; &quot;unknown&quot; is traffic of no known network.</source>
        <translation>Een netwerk is de verbinding van NetworkManager, of anders het hardwareadres van de standaardgateway; &quot;onbekend&quot; is verkeer van geen bekend netwerk.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>onbekend</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1
Received: %2 bytes
Sent: %3 bytes
Total: %4 bytes</source>
        <translation>%1
Ontvangen: %2 bytes
Verzonden: %3 bytes
Totaal: %4 bytes</translation>
    </message>
</context>
<context>
    <name>ft::PlanAlert</name>
    <message>
        <source>Data plan: on course to exceed the allowance</source>
        <translation>Databundel: op weg de bundel te overschrijden</translation>
    </message>
    <message>
        <source>Data plan: %1 % of the allowance used</source>
        <translation>Databundel: %1 % van de bundel verbruikt</translation>
    </message>
    <message>
        <source>%1 of %2 used (%3 %) in the period %4 to %5.</source>
        <translation>%1 van %2 verbruikt (%3 %) in de periode van %4 t/m %5.</translation>
    </message>
    <message>
        <source>At this rate the period ends at %1.</source>
        <translation>In dit tempo eindigt de periode op %1.</translation>
    </message>
    <message>
        <source>1 day left.</source>
        <translation>Nog 1 dag te gaan.</translation>
    </message>
    <message>
        <source>%1 days left.</source>
        <translation>Nog %1 dagen te gaan.</translation>
    </message>
</context>
<context>
    <name>ft::PlanNotifier</name>
    <message>
        <source>Data Plan</source>
        <translation>Databundel</translation>
    </message>
</context>
<context>
    <name>ft::PlanTopApplications</name>
    <message>
        <source>Top applications this period (TCP payload):</source>
        <translation>Meest gebruikte toepassingen deze periode (TCP-inhoud):</translation>
    </message>
</context>
<context>
    <name>ft::SpeedGraph</name>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Volgen</translation>
    </message>
    <message>
        <source>Upload Speed</source>
        <translation>Uploadsnelheid</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Downloadsnelheid</translation>
    </message>
</context>
<context>
    <name>ft::UsageChart</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>Usage chart</source>
        <translation>Verbruiksgrafiek</translation>
    </message>
    <message>
        <source>%1
Received: %2
Sent: %3
Total: %4</source>
        <translation>%1
Ontvangen: %2
Verzonden: %3
Totaal: %4</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Ontvangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Verzonden</translation>
    </message>
</context>
<context>
    <name>ft::UsageStore</name>
    <message>
        <source>no usage ledger at %1</source>
        <translation>geen verbruiksregister in %1</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>kan %1 niet openen: %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>kan %1 niet lezen: %2</translation>
    </message>
    <message>
        <source>it is not a usage ledger</source>
        <translation>het is geen verbruiksregister</translation>
    </message>
    <message>
        <source>it was written by a newer version of Flowtally (layout %1)</source>
        <translation>het is geschreven door een nieuwere versie van Flowtally (indeling %1)</translation>
    </message>
</context>
<context>
    <name>ft::UsageWindow</name>
    <message>
        <source>Usage History</source>
        <translation>Verbruiksgeschiedenis</translation>
    </message>
    <message>
        <source>Hours of a day</source>
        <translation>Uren van een dag</translation>
    </message>
    <message>
        <source>Days of a month</source>
        <translation>Dagen van een maand</translation>
    </message>
    <message>
        <source>Months of a year</source>
        <translation>Maanden van een jaar</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>Tijdvak</translation>
    </message>
    <message>
        <source>&lt; &amp;Previous</source>
        <translation>&lt; &amp;Vorige</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>Vo&amp;lgende &gt;</translation>
    </message>
    <message>
        <source>Interfaces</source>
        <translation>Interfaces</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Weergeven:</translation>
    </message>
    <message>
        <source>&amp;Interfaces:</source>
        <translation>&amp;Interfaces:</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Periode</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Ontvangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Verzonden</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Historie</translation>
    </message>
    <message>
        <source>&amp;Data Plan</source>
        <translation>&amp;Databundel</translation>
    </message>
    <message>
        <source>Counted interfaces</source>
        <translation>Getelde interfaces</translation>
    </message>
    <message>
        <source>All interfaces</source>
        <translation>Alle interfaces</translation>
    </message>
    <message>
        <source>Hardware only</source>
        <translation>Alleen hardware</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>hardware</source>
        <translation>hardware</translation>
    </message>
    <message>
        <source>loopback</source>
        <translation>loopback</translation>
    </message>
    <message>
        <source>virtual</source>
        <translation>virtueel</translation>
    </message>
    <message>
        <source>No usage has been recorded yet.</source>
        <translation>Er is nog geen verbruik vastgelegd.</translation>
    </message>
    <message>
        <source>Traffic appears here by the hour once Flowtally has recorded it: what it counts is written to the usage ledger once a minute.</source>
        <translation>Het verkeer verschijnt hier per uur zodra Flowtally het heeft vastgelegd: wat het telt, wordt eens per minuut in het verbruiksregister geschreven.</translation>
    </message>
    <message>
        <source>No traffic was recorded on this day.</source>
        <translation>Op deze dag is geen verkeer vastgelegd.</translation>
    </message>
    <message>
        <source>No traffic was recorded in this month.</source>
        <translation>In deze maand is geen verkeer vastgelegd.</translation>
    </message>
    <message>
        <source>No traffic was recorded in this year.</source>
        <translation>In dit jaar is geen verkeer vastgelegd.</translation>
    </message>
    <message>
        <source>Today&apos;s traffic appears here within a minute of being counted.</source>
        <translation>Het verkeer van vandaag verschijnt hier binnen een minuut nadat het is geteld.</translation>
    </message>
    <message>
        <source>&amp;Applications</source>
        <translation>&amp;Toepassingen</translation>
    </message>
    <message>
        <source>Networks</source>
        <translation>Netwerken</translation>
    </message>
    <message>
        <source>Net&amp;work:</source>
        <translation>Net&amp;werk:</translation>
    </message>
    <message>
        <source>Net&amp;works</source>
        <translation>Net&amp;werken</translation>
    </message>
    <message>
        <source>All networks</source>
        <translation>Alle netwerken</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>onbekend</translation>
    </message>
</context>
<context>
    <name>ft::frmDesktop</name>
    <message>
        <source>Bandwidth Desktop</source>
        <translation>Bandbreedte op bureaublad</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Ontvangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Verzonden</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Bundel</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <source>This Month</source>
        <translation>Deze maand</translation>
    </message>
    <message>
        <source>Last Month</source>
        <translation>Vorige maand</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
    <message>
        <source>%1 used</source>
        <translation>%1 verbruikt</translation>
    </message>
    <message>
        <source>Bandwidth Desktop: down %1, up %2</source>
        <translation>Bandbreedte op bureaublad: download %1, upload %2</translation>
    </message>
    <message>
        <source>%1 of %2 (%3 %)</source>
        <translation>%1 van %2 (%3 %)</translation>
    </message>
</context>
<context>
    <name>ft::frmInfo</name>
    <message>
        <source>System Information Is Unavailable At This Time</source>
        <translation>Systeeminformatie is op dit moment niet beschikbaar</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Over %1</translation>
    </message>
    <message>
        <source>%1 version %2.%3.%4</source>
        <translation>%1 versie %2.%3.%4</translation>
    </message>
    <message>
        <source>%1 home page:
%2</source>
        <translation>Website van %1:
%2</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;System Info...</source>
        <translation>&amp;Systeeminformatie...</translation>
    </message>
</context>
<context>
    <name>ft::frmMain</name>
    <message>
        <source>Bandwidth Information</source>
        <translation>Bandbreedte-informatie</translation>
    </message>
    <message>
        <source>&amp;Now</source>
        <translation>&amp;Nu</translation>
    </message>
    <message>
        <source>&amp;Graph</source>
        <translation>&amp;Grafiek</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Historie</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbinding</translation>
    </message>
    <message>
        <source>Bandwidth data</source>
        <translation>Bandbreedtegegevens</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Ontvangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Verzonden</translation>
    </message>
    <message>
        <source>Estimated Download Speed</source>
        <translation>Geschatte downloadsnelheid</translation>
    </message>
    <message>
        <source>Estimated Upload Speed</source>
        <translation>Geschatte uploadsnelheid</translation>
    </message>
    <message>
        <source>Graphics</source>
        <translation>Grafiek</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <source>This Month</source>
        <translation>Deze maand</translation>
    </message>
    <message>
        <source>Last Month</source>
        <translation>Vorige maand</translation>
    </message>
    <message>
        <source>Total Counter</source>
        <translation>Totaalteller</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Nulstellen</translation>
    </message>
    <message>
        <source>Bandwidth</source>
        <translation>Bandbreedte</translation>
    </message>
    <message>
        <source>Bandwidth &amp;Information</source>
        <translation>Bandbreedte-&amp;informatie</translation>
    </message>
    <message>
        <source>Bandwidth &amp;Desktop</source>
        <translation>Bandbreedte op &amp;bureaublad</translation>
    </message>
    <message>
        <source>Bandwidth &amp;Statistics</source>
        <translation>Bandbreedte&amp;statistieken</translation>
    </message>
    <message>
        <source>Usage &amp;History</source>
        <translation>&amp;Verbruiksgeschiedenis</translation>
    </message>
    <message>
        <source>Se&amp;ttings</source>
        <translation>Ins&amp;tellingen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Over</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Afsluiten</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Overig</translation>
    </message>
    <message>
        <source>Recv: </source>
        <translation>Ontv: </translation>
    </message>
    <message>
        <source>Sent: </source>
        <translation>Verz: </translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Deze maand</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Vorige maand</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
</context>
<context>
    <name>ft::frmSettings</name>
    <message>
        <source>Bandwidth Settings</source>
        <translation>Bandbreedte-instellingen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Algemeen</translation>
    </message>
    <message>
        <source>Launch At Startup</source>
        <translation>Starten bij aanmelden</translation>
    </message>
    <message>
        <source>Show Desktop on start</source>
        <translation>Bureaubladvenster tonen bij start</translation>
    </message>
    <message>
        <source>Show Bandwidth on start</source>
        <translation>Bandbreedte tonen bij start</translation>
    </message>
    <message>
        <source>Bandwidth Always On Top</source>
        <translation>Bandbreedte altijd bovenop</translation>
    </message>
    <message>
        <source>Value First Screen</source>
        <translation>Waarde op eerste scherm</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>System Tray Icon</source>
        <translation>Pictogram in systeemvak</translation>
    </message>
    <message>
        <source>Tray icon set %1</source>
        <translation>Pictogrammenset %1</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuleren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Maand</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Vorige</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totaal</translation>
    </message>
    <message>
        <source>The autostart entry could not be written to %1: %2 will not start when you log in.</source>
        <translation>De autostartregel kon niet naar %1 worden geschreven: %2 start niet wanneer u zich aanmeldt.</translation>
    </message>
    <message>
        <source>The autostart entry in %1 could not be removed: %2 will still start when you log in.</source>
        <translation>De autostartregel in %1 kon niet worden verwijderd: %2 start nog steeds wanneer u zich aanmeldt.</translation>
    </message>
    <message>
        <source>The settings could not be saved to %1. They apply until %2 ends.</source>
        <translation>De instellingen konden niet in %1 worden opgeslagen. Ze gelden tot %2 wordt afgesloten.</translation>
    </message>
    <message>
        <source>Counted interfaces</source>
        <translation>Getelde interfaces</translation>
    </message>
    <message>
        <source>All but loopback</source>
        <translation>Alle behalve loopback</translation>
    </message>
    <message>
        <source>All interfaces</source>
        <translation>Alle interfaces</translation>
    </message>
    <message>
        <source>Hardware only</source>
        <translation>Alleen hardware</translation>
    </message>
    <message>
        <source>Chosen by name</source>
        <translation>Gekozen op naam</translation>
    </message>
    <message>
        <source>Names, separated by spaces</source>
        <translation>Namen, gescheiden door spaties</translation>
    </message>
    <message>
        <source>Counted interface names</source>
        <translation>Namen van de getelde interfaces</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Toepassingen</translation>
    </message>
    <message>
        <source>Record which applications use the network</source>
        <translation>Vastleggen welke toepassingen het netwerk gebruiken</translation>
    </message>
    <message>
        <source>Each application&apos;s traffic is kept in the usage history. Off: nothing about applications is recorded.</source>
        <translation>Het verkeer van elke toepassing wordt in de gebruiksgeschiedenis bewaard. Uit: er wordt niets over toepassingen vastgelegd.</translation>
    </message>
</context>
<context>
    <name>ft::frmStats</name>
    <message>
        <source>TCP stats</source>
        <translation>TCP-statistieken</translation>
    </message>
    <message>
        <source>Timeout algorithm</source>
        <translation>Time-outalgoritme</translation>
    </message>
    <message>
        <source>Minimum timeout</source>
        <translation>Minimale time-out</translation>
    </message>
    <message>
        <source>Maximum timeout</source>
        <translation>Maximale time-out</translation>
    </message>
    <message>
        <source>Maximum connections</source>
        <translation>Maximaal aantal verbindingen</translation>
    </message>
    <message>
        <source>Active opens</source>
        <translation>Actief geopend</translation>
    </message>
    <message>
        <source>Passive opens</source>
        <translation>Passief geopend</translation>
    </message>
    <message>
        <source>Failed attempts</source>
        <translation>Mislukte pogingen</translation>
    </message>
    <message>
        <source>Establised connections reset</source>
        <translation>Tot stand gebrachte verbindingen afgebroken</translation>
    </message>
    <message>
        <source>Established connections</source>
        <translation>Tot stand gebrachte verbindingen</translation>
    </message>
    <message>
        <source>Segments received</source>
        <translation>Segmenten ontvangen</translation>
    </message>
    <message>
        <source>Segment sent</source>
        <translation>Segmenten verzonden</translation>
    </message>
    <message>
        <source>Segments retransmitted</source>
        <translation>Segmenten opnieuw verzonden</translation>
    </message>
    <message>
        <source>Incoming errors</source>
        <translation>Inkomende fouten</translation>
    </message>
    <message>
        <source>Outgoing resets</source>
        <translation>Uitgaande resets</translation>
    </message>
    <message>
        <source>Cumulative connections</source>
        <translation>Verbindingen in totaal</translation>
    </message>
    <message>
        <source>IP stats</source>
        <translation>IP-statistieken</translation>
    </message>
    <message>
        <source>IP forwarding enabled or disabled</source>
        <translation>IP-doorsturen aan of uit</translation>
    </message>
    <message>
        <source>Default time-to-live</source>
        <translation>Standaard time-to-live</translation>
    </message>
    <message>
        <source>Datagrams received</source>
        <translation>Datagrammen ontvangen</translation>
    </message>
    <message>
        <source>Received header errors</source>
        <translation>Ontvangen headerfouten</translation>
    </message>
    <message>
        <source>Received address errors</source>
        <translation>Ontvangen adresfouten</translation>
    </message>
    <message>
        <source>datagrams forwarded</source>
        <translation>datagrammen doorgestuurd</translation>
    </message>
    <message>
        <source>datagrams with unknown protocol</source>
        <translation>datagrammen met onbekend protocol</translation>
    </message>
    <message>
        <source>received datagrams discarded</source>
        <translation>ontvangen datagrammen verworpen</translation>
    </message>
    <message>
        <source>received datagrams delivered</source>
        <translation>ontvangen datagrammen afgeleverd</translation>
    </message>
    <message>
        <source>outgoing datagrams requested</source>
        <translation>uitgaande datagrammen aangevraagd</translation>
    </message>
    <message>
        <source>outgoing datagrams discarded</source>
        <translation>uitgaande datagrammen verworpen</translation>
    </message>
    <message>
        <source>sent datagrams discarded</source>
        <translation>verzonden datagrammen verworpen</translation>
    </message>
    <message>
        <source>datagrams for which no route</source>
        <translation>datagrammen zonder route</translation>
    </message>
    <message>
        <source>datagrams for which all frags didn&apos;t arrive</source>
        <translation>datagrammen waarvan niet alle fragmenten aankwamen</translation>
    </message>
    <message>
        <source>datagrams requiring reassembly</source>
        <translation>datagrammen die samengevoegd moeten worden</translation>
    </message>
    <message>
        <source>successful reassemblies</source>
        <translation>geslaagde samenvoegingen</translation>
    </message>
    <message>
        <source>failed reassemblies</source>
        <translation>mislukte samenvoegingen</translation>
    </message>
    <message>
        <source>successful fragmentations</source>
        <translation>geslaagde fragmentaties</translation>
    </message>
    <message>
        <source>failed fragmentations</source>
        <translation>mislukte fragmentaties</translation>
    </message>
    <message>
        <source>datagrams fragmented</source>
        <translation>gefragmenteerde datagrammen</translation>
    </message>
    <message>
        <source>number of interfaces on computer</source>
        <translation>aantal interfaces op de computer</translation>
    </message>
    <message>
        <source>number of IP address on computer</source>
        <translation>aantal IP-adressen op de computer</translation>
    </message>
    <message>
        <source>number of routes in routing table</source>
        <translation>aantal routes in de routeringstabel</translation>
    </message>
    <message>
        <source>UDP stats</source>
        <translation>UDP-statistieken</translation>
    </message>
    <message>
        <source>received datagrams</source>
        <translation>ontvangen datagrammen</translation>
    </message>
    <message>
        <source>datagrams for which no port</source>
        <translation>datagrammen zonder poort</translation>
    </message>
    <message>
        <source>errors on received datagrams</source>
        <translation>fouten in ontvangen datagrammen</translation>
    </message>
    <message>
        <source>sent datagrams</source>
        <translation>verzonden datagrammen</translation>
    </message>
    <message>
        <source>number of entries in UDP listener table</source>
        <translation>aantal regels in de UDP-luistertabel</translation>
    </message>
    <message>
        <source>ICMP incomming stats</source>
        <translation>Inkomende ICMP-statistieken</translation>
    </message>
    <message>
        <source>number of messages</source>
        <translation>aantal berichten</translation>
    </message>
    <message>
        <source>number of errors</source>
        <translation>aantal fouten</translation>
    </message>
    <message>
        <source>destination unreachable messages</source>
        <translation>berichten bestemming onbereikbaar</translation>
    </message>
    <message>
        <source>time-to-live exceeded messages</source>
        <translation>berichten time-to-live verlopen</translation>
    </message>
    <message>
        <source>parameter problem messages</source>
        <translation>berichten parameterprobleem</translation>
    </message>
    <message>
        <source>source quench messages</source>
        <translation>berichten source quench</translation>
    </message>
    <message>
        <source>redirection messages</source>
        <translation>omleidingsberichten</translation>
    </message>
    <message>
        <source>echo requests</source>
        <translation>echoverzoeken</translation>
    </message>
    <message>
        <source>echo replies</source>
        <translation>echoantwoorden</translation>
    </message>
    <message>
        <source>timestamp requests</source>
        <translation>tijdstempelverzoeken</translation>
    </message>
    <message>
        <source>timestamp replies</source>
        <translation>tijdstempelantwoorden</translation>
    </message>
    <message>
        <source>address mask requests</source>
        <translation>adresmaskerverzoeken</translation>
    </message>
    <message>
        <source>address mask replies</source>
        <translation>adresmaskerantwoorden</translation>
    </message>
    <message>
        <source>ICMP outgoing stats</source>
        <translation>Uitgaande ICMP-statistieken</translation>
    </message>
    <message>
        <source>Bandwidth Statistics</source>
        <translation>Bandbreedtestatistieken</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Waarde</translation>
    </message>
</context>
</TS>
