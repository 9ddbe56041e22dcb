<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutView</name>
    <message>
        <source>About Orvo Kanban</source>
        <translation>Über Orvo Kanban</translation>
    </message>
    <message>
        <source>Orvo Kanban</source>
        <translation>Orvo Kanban</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>A read-only Kanban board for the Orvo project-management service.</source>
        <translation>Ein schreibgeschütztes Kanban-Board für den Projektmanagement-Dienst Orvo.</translation>
    </message>
    <message>
        <source>MIT License · © 2026 The Orvo Kanban developers</source>
        <translation>MIT-Lizenz · © 2026 Die Entwickler von Orvo Kanban</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>AppUpdateError</name>
    <message>
        <source>The update server returned HTTP %1. Please try again.</source>
        <translation>Der Update-Server antwortete mit HTTP %1. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The app version is invalid.</source>
        <translation>Die Versionsnummer der App ist ungültig.</translation>
    </message>
    <message>
        <source>The update server returned invalid release information.</source>
        <translation>Der Update-Server lieferte ungültige Versionsinformationen.</translation>
    </message>
    <message>
        <source>The update feed is not configured for this build.</source>
        <translation>Für diesen Build ist kein Update-Feed eingerichtet.</translation>
    </message>
</context>
<context>
    <name>AppUpdateView</name>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Installed version: %1</source>
        <translation>Installierte Version: %1</translation>
    </message>
    <message>
        <source>Orvo Kanban is updated by your system&apos;s package manager, with the rest of your software.</source>
        <translation>Orvo Kanban wird von der Paketverwaltung Ihres Systems aktualisiert, zusammen mit Ihrer übrigen Software.</translation>
    </message>
    <message>
        <source>This build of Orvo Kanban does not check for updates.</source>
        <translation>Dieser Build von Orvo Kanban sucht nicht nach Aktualisierungen.</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Suche nach Aktualisierungen</translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation>Suche nach Aktualisierungen …</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Orvo Kanban %1 is available.</source>
        <translation>Orvo Kanban %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Update it with your system&apos;s package manager, as you update your other software. Your saved connection and cache stay on this computer.</source>
        <translation>Aktualisieren Sie es mit der Paketverwaltung Ihres Systems, wie Ihre übrige Software. Ihre gespeicherte Verbindung und der Zwischenspeicher bleiben auf diesem Rechner.</translation>
    </message>
    <message>
        <source>Download the new app, unzip it, and replace your installed copy. Your saved connection and cache stay on this computer.</source>
        <translation>Laden Sie die neue App herunter, entpacken Sie sie und ersetzen Sie damit Ihre installierte Kopie. Ihre gespeicherte Verbindung und der Zwischenspeicher bleiben auf diesem Rechner.</translation>
    </message>
    <message>
        <source>You&apos;re up to date.</source>
        <translation>Orvo Kanban ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Check Again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Aktualisierung herunterladen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Requires %1+ · %2</source>
        <extracomment>Under a new version in the update window: %1 the lowest system version it runs on, %2 the processor (&quot;x86-64&quot;).</extracomment>
        <translation>Benötigt %1+ · %2</translation>
    </message>
</context>
<context>
    <name>AttachmentViewer</name>
    <message>
        <source>Image unavailable</source>
        <translation>Bild nicht verfügbar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Picture, across</source>
        <translation>Bild, waagerecht</translation>
    </message>
    <message>
        <source>Picture, up and down</source>
        <translation>Bild, senkrecht</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Loading image</source>
        <translation>Bild wird geladen</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Vorheriges</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächstes</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Image zoom</source>
        <translation>Vergrößerung</translation>
    </message>
</context>
<context>
    <name>AutoReloadInterval</name>
    <message>
        <source>Off</source>
        <extracomment>An automatic reload that is switched off.</extracomment>
        <translation>Aus</translation>
    </message>
    <message>
        <source>%1s</source>
        <extracomment>An automatic reload&apos;s interval; %1 is a number of seconds.</extracomment>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>BacklogPickerView</name>
    <message>
        <source>Backlogs</source>
        <translation>Backlogs</translation>
    </message>
    <message>
        <source>Loading backlogs</source>
        <translation>Backlogs werden geladen</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Search by name, project or backlog ID…</source>
        <translation>Nach Name, Projekt oder Backlog-ID suchen …</translation>
    </message>
    <message>
        <source>Search backlogs</source>
        <translation>Backlogs durchsuchen</translation>
    </message>
    <message>
        <source>Toggle bookmark</source>
        <translation>Lesezeichen setzen oder entfernen</translation>
    </message>
    <message numerus="yes">
        <source>%Ln tickets</source>
        <translation>
            <numerusform>%Ln Ticket</numerusform>
            <numerusform>%Ln Tickets</numerusform>
        </translation>
    </message>
    <message>
        <source>No Results</source>
        <extracomment>Over an empty list of backlogs; %1 is what the user searched for.</extracomment>
        <translation>Keine Ergebnisse</translation>
    </message>
    <message>
        <source>No Results for “%1”</source>
        <translation>Keine Ergebnisse für „%1“</translation>
    </message>
    <message>
        <source>Check the spelling or try a new search.</source>
        <translation>Prüfen Sie die Schreibweise oder versuchen Sie eine neue Suche.</translation>
    </message>
    <message>
        <source>Star a backlog to keep it at the top. Your last selected backlog is remembered.</source>
        <translation>Markieren Sie ein Backlog mit dem Stern, damit es oben bleibt. Ihr zuletzt gewähltes Backlog wird gespeichert.</translation>
    </message>
</context>
<context>
    <name>BoardHeader</name>
    <message>
        <source>My board</source>
        <translation>Mein Board</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message numerus="yes">
        <source>%Ln tickets</source>
        <translation>
            <numerusform>%Ln Ticket</numerusform>
            <numerusform>%Ln Tickets</numerusform>
        </translation>
    </message>
    <message>
        <source>Hide done</source>
        <translation>Erledigte ausblenden</translation>
    </message>
    <message>
        <source>Hide the Done column and its tickets</source>
        <translation>Die Spalte der erledigten Tickets ausblenden</translation>
    </message>
    <message>
        <source>My tickets</source>
        <translation>Meine Tickets</translation>
    </message>
    <message>
        <source>Press Q to toggle tickets assigned to you. Typing in a text field does not trigger this shortcut.</source>
        <translation>Mit Q schalten Sie den Filter auf Ihnen zugewiesene Tickets ein und aus. Beim Tippen in einem Textfeld löst Q dieses Kürzel nicht aus.</translation>
    </message>
    <message>
        <source>Assignee</source>
        <translation>Zugewiesen an</translation>
    </message>
    <message>
        <source>Ticket ID, key or title…</source>
        <translation>Ticket-ID, Schlüssel oder Titel …</translation>
    </message>
    <message>
        <source>Search by ticket ID, key or title</source>
        <translation>Nach Ticket-ID, Schlüssel oder Titel suchen</translation>
    </message>
    <message>
        <source>Everyone</source>
        <extracomment>The first choice of the board header&apos;s assignee picker: tickets of every assignee.</extracomment>
        <translation>Alle</translation>
    </message>
</context>
<context>
    <name>BoardKeyCommand</name>
    <message>
        <source>Select the next card</source>
        <translation>Nächste Karte auswählen</translation>
    </message>
    <message>
        <source>Select the previous card</source>
        <translation>Vorherige Karte auswählen</translation>
    </message>
    <message>
        <source>J / K in task</source>
        <extracomment>A key cap of the shortcuts help: the keys J and K while a ticket&apos;s window is open.</extracomment>
        <translation>J / K im Ticket</translation>
    </message>
    <message>
        <source>Open the next / previous card in the same column</source>
        <translation>Nächste / vorherige Karte derselben Spalte öffnen</translation>
    </message>
    <message>
        <source>Select a card in the previous / next non-empty column</source>
        <translation>Karte in der vorherigen / nächsten nicht leeren Spalte auswählen</translation>
    </message>
    <message>
        <source>Open the selected card</source>
        <translation>Ausgewählte Karte öffnen</translation>
    </message>
    <message>
        <source>Toggle tickets assigned to you</source>
        <translation>Filter „Meine Tickets“ ein- und ausschalten</translation>
    </message>
    <message>
        <source>Show keyboard shortcuts</source>
        <translation>Tastenkürzel anzeigen</translation>
    </message>
    <message>
        <source>&amp;Keyboard Shortcuts</source>
        <translation>&amp;Tastenkürzel</translation>
    </message>
    <message>
        <source>Close the current dialog</source>
        <translation>Aktuellen Dialog schließen</translation>
    </message>
    <message>
        <source>Refresh the board</source>
        <translation>Board aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Refresh Board</source>
        <translation>Board &amp;aktualisieren</translation>
    </message>
    <message>
        <source>Search tickets</source>
        <translation>Tickets suchen</translation>
    </message>
    <message>
        <source>Choose a backlog</source>
        <translation>Backlog auswählen</translation>
    </message>
    <message>
        <source>&amp;Backlogs…</source>
        <translation>&amp;Backlogs …</translation>
    </message>
    <message>
        <source>Open the connection settings</source>
        <translation>Verbindungseinstellungen öffnen</translation>
    </message>
    <message>
        <source>&amp;Connection…</source>
        <translation>&amp;Verbindung …</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>B&amp;eenden</translation>
    </message>
    <message>
        <source>&amp;Notify About My Tickets</source>
        <translation>Über meine Tickets &amp;benachrichtigen</translation>
    </message>
    <message>
        <source>&amp;About Orvo Kanban</source>
        <translation>&amp;Über Orvo Kanban</translation>
    </message>
    <message>
        <source>Check for &amp;Updates…</source>
        <translation>Nach A&amp;ktualisierungen suchen …</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>BoardModel</name>
    <message>
        <source>Unassigned</source>
        <extracomment>The assignee of a ticket assigned to nobody.</extracomment>
        <translation>Nicht zugewiesen</translation>
    </message>
</context>
<context>
    <name>BoardView</name>
    <message>
        <source>Kanban</source>
        <translation>Kanban</translation>
    </message>
    <message>
        <source>Backlogs</source>
        <translation>Backlogs</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Keyboard shortcuts (?)</source>
        <translation>Tastenkürzel (?)</translation>
    </message>
    <message>
        <source>Auto reload</source>
        <translation>Automatische Aktualisierung</translation>
    </message>
    <message>
        <source>Auto reload: Off</source>
        <translation>Auto-Aktualisierung: aus</translation>
    </message>
    <message>
        <source>Auto reload: 5s</source>
        <translation>Auto-Aktualisierung: 5 s</translation>
    </message>
    <message>
        <source>Auto reload: 10s</source>
        <translation>Auto-Aktualisierung: 10 s</translation>
    </message>
    <message>
        <source>Auto reload: 30s</source>
        <translation>Auto-Aktualisierung: 30 s</translation>
    </message>
    <message>
        <source>Auto reload: 60s</source>
        <translation>Auto-Aktualisierung: 60 s</translation>
    </message>
    <message>
        <source>Auto reload: 300s</source>
        <translation>Auto-Aktualisierung: 300 s</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>The board could not be loaded</source>
        <translation>Das Board konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Connect to your board</source>
        <translation>Mit Ihrem Board verbinden</translation>
    </message>
    <message>
        <source>Retry, or check the connection.</source>
        <translation>Versuchen Sie es erneut oder prüfen Sie die Verbindung.</translation>
    </message>
    <message>
        <source>Use Connection to add your Orvo session.</source>
        <translation>Fügen Sie unter „Verbindung“ Ihre Orvo-Sitzung hinzu.</translation>
    </message>
    <message>
        <source>Loading board…</source>
        <translation>Board wird geladen …</translation>
    </message>
    <message>
        <source>Read-only</source>
        <translation>Schreibgeschützt</translation>
    </message>
    <message numerus="yes">
        <source>%Ln loaded</source>
        <extracomment>The count of tickets on the board, in the status bar at the foot of the board.</extracomment>
        <translation>
            <numerusform>%Ln geladen</numerusform>
            <numerusform>%Ln geladen</numerusform>
        </translation>
    </message>
    <message>
        <source> · Load more within each column</source>
        <extracomment>Follows the count of loaded tickets in the status bar, while a column has more.</extracomment>
        <translation> · Weitere in jeder Spalte nachladen</translation>
    </message>
    <message>
        <source>Saved board · %1</source>
        <extracomment>In the status bar while the board shown is the copy saved on this computer; %1 is when it was saved.</extracomment>
        <translation>Gespeichertes Board · %1</translation>
    </message>
    <message>
        <source> · filtered offline</source>
        <extracomment>Follows &quot;Saved board · &lt;time&gt;&quot; when the saved board was filtered on this computer.</extracomment>
        <translation> · offline gefiltert</translation>
    </message>
</context>
<context>
    <name>CacheError</name>
    <message>
        <source>SQLite cache is unavailable. The app will keep using Orvo directly.</source>
        <translation>Der SQLite-Zwischenspeicher ist nicht verfügbar. Die App greift weiter direkt auf Orvo zu.</translation>
    </message>
</context>
<context>
    <name>ColumnHeader</name>
    <message numerus="yes">
        <source>%Ln tickets</source>
        <translation>
            <numerusform>%Ln Ticket</numerusform>
            <numerusform>%Ln Tickets</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CommentDocument</name>
    <message>
        <source>Unknown author</source>
        <translation>Unbekannter Autor</translation>
    </message>
    <message>
        <source>User #%1</source>
        <translation>Benutzer Nr. %1</translation>
    </message>
    <message>
        <source>No description.</source>
        <translation>Keine Beschreibung.</translation>
    </message>
    <message>
        <source>The texts of this ticket are longer than 8 MB in all and were cut here.</source>
        <translation>Die Texte dieses Tickets sind zusammen länger als 8 MB und wurden hier abgeschnitten.</translation>
    </message>
    <message>
        <source>This text is longer than 2 MB and was cut here.</source>
        <translation>Dieser Text ist länger als 2 MB und wurde hier abgeschnitten.</translation>
    </message>
    <message>
        <source>1 older comment is not shown.</source>
        <translation>1 älterer Kommentar wird nicht angezeigt.</translation>
    </message>
    <message>
        <source>%1 older comments are not shown.</source>
        <translation>%1 ältere Kommentare werden nicht angezeigt.</translation>
    </message>
    <message>
        <source>Open the ticket in Orvo</source>
        <translation>Öffnen Sie das Ticket in Orvo</translation>
    </message>
    <message>
        <source>%1 to read all of it.</source>
        <extracomment>Ends a cut ticket text or comment list; %1 is the link &quot;Open the ticket in Orvo&quot;.</extracomment>
        <translation>%1, um alles zu lesen.</translation>
    </message>
    <message>
        <source>%1 to read them.</source>
        <translation>%1, um sie zu lesen.</translation>
    </message>
</context>
<context>
    <name>ConnectionView</name>
    <message>
        <source>Open on display</source>
        <translation>Auf Bildschirm öffnen</translation>
    </message>
    <message>
        <source>API URL</source>
        <translation>API-URL</translation>
    </message>
    <message>
        <source>Website URL</source>
        <translation>Website-URL</translation>
    </message>
    <message>
        <source>Backlog ID</source>
        <translation>Backlog-ID</translation>
    </message>
    <message>
        <source>Request timeout (seconds)</source>
        <translation>Zeitlimit für Anfragen (Sekunden)</translation>
    </message>
    <message>
        <source>auth_cookie or decoded JSON</source>
        <translation>auth_cookie oder decodiertes JSON</translation>
    </message>
    <message>
        <source>Orvo Connection</source>
        <translation>Orvo-Verbindung</translation>
    </message>
    <message>
        <source>Paste the auth_cookie value from your Orvo session. It is saved locally for your user account without keyring prompts.</source>
        <translation>Fügen Sie den auth_cookie-Wert Ihrer Orvo-Sitzung ein. Er wird lokal für Ihr Benutzerkonto gespeichert, ohne Abfragen des Schlüsselbunds.</translation>
    </message>
    <message>
        <source>Tickets per column: %1</source>
        <translation>Tickets pro Spalte: %1</translation>
    </message>
    <message>
        <source>Tickets per column</source>
        <translation>Tickets pro Spalte</translation>
    </message>
    <message>
        <source>Decrease tickets per column</source>
        <extracomment>Accessible name of the minus button beside the number of tickets per column.</extracomment>
        <translation>Weniger Tickets pro Spalte</translation>
    </message>
    <message>
        <source>Increase tickets per column</source>
        <extracomment>Accessible name of the plus button beside the number of tickets per column.</extracomment>
        <translation>Mehr Tickets pro Spalte</translation>
    </message>
    <message>
        <source>Paste auth_cookie</source>
        <translation>auth_cookie einfügen</translation>
    </message>
    <message>
        <source>Forget Session</source>
        <translation>Sitzung vergessen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>DecodingError</name>
    <message>
        <source>The data couldn’t be read: %1</source>
        <translation>Die Daten konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The data couldn’t be read at %1: %2</source>
        <translation>Die Daten konnten bei %1 nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>no payload of a saved board</source>
        <translation>kein Inhalt eines gespeicherten Boards</translation>
    </message>
    <message>
        <source>an array</source>
        <translation>ein Array</translation>
    </message>
    <message>
        <source>an object</source>
        <translation>ein Objekt</translation>
    </message>
    <message>
        <source>a whole number</source>
        <translation>eine ganze Zahl</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>eine Zahl</translation>
    </message>
    <message>
        <source>a string</source>
        <translation>eine Zeichenkette</translation>
    </message>
    <message>
        <source>a Boolean</source>
        <translation>ein Wahrheitswert</translation>
    </message>
    <message>
        <source>null</source>
        <translation>null</translation>
    </message>
    <message>
        <source>an unknown value</source>
        <translation>ein unbekannter Wert</translation>
    </message>
    <message>
        <source>expected %1, found %2</source>
        <translation>erwartet wurde %1, gefunden %2</translation>
    </message>
    <message>
        <source>the number is beyond the signed 64-bit range</source>
        <translation>die Zahl liegt außerhalb des vorzeichenbehafteten 64-Bit-Bereichs</translation>
    </message>
    <message>
        <source>expected a whole number, found a fraction</source>
        <translation>erwartet wurde eine ganze Zahl, gefunden ein Bruch</translation>
    </message>
    <message>
        <source>a value is required, found null</source>
        <translation>ein Wert ist erforderlich, gefunden wurde null</translation>
    </message>
    <message>
        <source>the required key is missing</source>
        <translation>der erforderliche Schlüssel fehlt</translation>
    </message>
</context>
<context>
    <name>FileError</name>
    <message>
        <source>Could not write “%1”: %2</source>
        <translation>„%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Could not create the folder “%1”: %2</source>
        <translation>Der Ordner „%1“ konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Could not read the folder “%1”: %2</source>
        <translation>Der Ordner „%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Could not protect the folder “%1”: %2</source>
        <translation>Der Ordner „%1“ konnte nicht geschützt werden: %2</translation>
    </message>
    <message>
        <source>Could not protect “%1”: %2</source>
        <translation>„%1“ konnte nicht geschützt werden: %2</translation>
    </message>
    <message>
        <source>Could not replace “%1”: %2</source>
        <translation>„%1“ konnte nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>Could not open “%1”: it is not a regular file</source>
        <translation>„%1“ konnte nicht geöffnet werden: Es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>Could not open “%1”: %2</source>
        <translation>„%1“ konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Could not read “%1”: %2</source>
        <translation>„%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Could not remove the damaged store “%1”: %2</source>
        <translation>Der beschädigte Speicher „%1“ konnte nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>The file name “%1” is invalid.</source>
        <translation>Der Dateiname „%1“ ist ungültig.</translation>
    </message>
    <message>
        <source>Could not list the folder “%1”: %2</source>
        <translation>Der Inhalt des Ordners „%1“ konnte nicht aufgelistet werden: %2</translation>
    </message>
    <message>
        <source>Could not delete “%1”: %2</source>
        <translation>„%1“ konnte nicht gelöscht werden: %2</translation>
    </message>
    <message>
        <source>Could not move “%1” aside: %2</source>
        <translation>„%1“ konnte nicht zur Seite verschoben werden: %2</translation>
    </message>
</context>
<context>
    <name>KanbanBoard</name>
    <message>
        <source>Columns of the board</source>
        <translation>Spalten des Boards</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
</context>
<context>
    <name>KanbanColumn</name>
    <message numerus="yes">
        <source>%Ln tickets</source>
        <translation>
            <numerusform>%Ln Ticket</numerusform>
            <numerusform>%Ln Tickets</numerusform>
        </translation>
    </message>
    <message>
        <source>Cards of %1</source>
        <extracomment>Accessible name of a column&apos;s scroll bar; %1 is the column&apos;s status.</extracomment>
        <translation>Karten in %1</translation>
    </message>
    <message>
        <source>No tickets</source>
        <translation>Keine Tickets</translation>
    </message>
    <message>
        <source>Load more tickets of %1</source>
        <extracomment>Accessible name of the button at the foot of a column; %1 is the column&apos;s status.</extracomment>
        <translation>Weitere Tickets in %1 laden</translation>
    </message>
    <message>
        <source>Load more · %1/%2</source>
        <extracomment>The button at the foot of a column: %1 tickets shown of %2 in all.</extracomment>
        <translation>Weitere laden · %1/%2</translation>
    </message>
</context>
<context>
    <name>KanbanError</name>
    <message>
        <source>Orvo returned HTTP %1. Please try again.</source>
        <translation>Orvo antwortete mit HTTP %1. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Paste the auth_cookie value or its decoded JSON object.</source>
        <translation>Fügen Sie den auth_cookie-Wert oder sein decodiertes JSON-Objekt ein.</translation>
    </message>
    <message>
        <source>Enter a valid HTTPS API URL and a positive backlog ID.</source>
        <translation>Geben Sie eine gültige HTTPS-API-URL und eine positive Backlog-ID ein.</translation>
    </message>
    <message>
        <source>Your Orvo session has expired. Open Connection and paste a new auth_cookie.</source>
        <translation>Ihre Orvo-Sitzung ist abgelaufen. Öffnen Sie „Verbindung“ und fügen Sie ein neues auth_cookie ein.</translation>
    </message>
    <message>
        <source>Orvo returned an unexpected response.</source>
        <translation>Orvo lieferte eine unerwartete Antwort.</translation>
    </message>
</context>
<context>
    <name>KeyboardShortcutsView</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Shortcuts are paused while you type. In task details, J / K opens the next / previous card; Esc returns to the board. The selected card has a blue outline.</source>
        <translation>Während Sie tippen, ruhen die Tastenkürzel. In den Ticketdetails öffnet J / K die nächste / vorherige Karte; Esc führt zurück zum Board. Die ausgewählte Karte hat einen blauen Rahmen.</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <extracomment>The Control key&apos;s name on the key caps of the shortcuts help, as the keyboard prints it.</extracomment>
        <translation>Strg</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Orvo Kanban</source>
        <translation>Orvo Kanban</translation>
    </message>
</context>
<context>
    <name>MarkdownPreview</name>
    <message>
        <source>Description and comments</source>
        <translation>Beschreibung und Kommentare</translation>
    </message>
    <message>
        <source>The page stopped unexpectedly.</source>
        <translation>Die Seite wurde unerwartet beendet.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>OrvoKanbanApp</name>
    <message>
        <source>Could not read the session file “%1”: %2</source>
        <translation>Die Sitzungsdatei „%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Could not read the session file “%1”: it is not UTF-8 text.</source>
        <translation>Die Sitzungsdatei „%1“ konnte nicht gelesen werden: Sie enthält keinen UTF-8-Text.</translation>
    </message>
</context>
<context>
    <name>TicketAttachment</name>
    <message>
        <source>Image #%1</source>
        <translation>Bild Nr. %1</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
</context>
<context>
    <name>TicketCard</name>
    <message>
        <source>More tickets below: Down loads them</source>
        <extracomment>Accessible description of the last card of a column that has more tickets to load.</extracomment>
        <translation>Weitere Tickets folgen: Pfeil nach unten lädt sie</translation>
    </message>
    <message>
        <source>Due %1</source>
        <extracomment>Accessible name of a card&apos;s due date; %1 is the date.</extracomment>
        <translation>Fällig: %1</translation>
    </message>
    <message numerus="yes">
        <source>%Ln comments</source>
        <extracomment>Accessible name of a card&apos;s count of comments.</extracomment>
        <translation>
            <numerusform>%Ln Kommentar</numerusform>
            <numerusform>%Ln Kommentare</numerusform>
        </translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Kritisch</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Sehr hoch</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Sehr niedrig</translation>
    </message>
    <message>
        <source>New on the board since the last refresh</source>
        <extracomment>Accessible description of a card&apos;s &quot;New&quot; mark.</extracomment>
        <translation>Seit der letzten Aktualisierung neu auf dem Board</translation>
    </message>
    <message>
        <source>Moved from another column since the last refresh</source>
        <extracomment>Accessible description of a card&apos;s &quot;Moved&quot; mark.</extracomment>
        <translation>Seit der letzten Aktualisierung aus einer anderen Spalte verschoben</translation>
    </message>
    <message>
        <source>Title, priority or assignee changed since the last refresh</source>
        <extracomment>Accessible description of a card&apos;s &quot;Changed&quot; mark.</extracomment>
        <translation>Titel, Priorität oder Zuweisung seit der letzten Aktualisierung geändert</translation>
    </message>
    <message>
        <source>New</source>
        <extracomment>A card&apos;s mark: the ticket is new on the board since the last refresh.</extracomment>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Moved</source>
        <extracomment>A card&apos;s mark: the ticket moved to this column since the last refresh.</extracomment>
        <translation>Verschoben</translation>
    </message>
    <message>
        <source>Changed</source>
        <extracomment>A card&apos;s mark: the ticket&apos;s title, priority or assignee changed since the last refresh.</extracomment>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>Dringend</translation>
    </message>
    <message numerus="yes">
        <source>No change for %Ln days</source>
        <extracomment>Tool tip and accessible description of a card unchanged for long; %Ln is the number of days.</extracomment>
        <translation>
            <numerusform>Seit %Ln Tag unverändert</numerusform>
            <numerusform>Seit %Ln Tagen unverändert</numerusform>
        </translation>
    </message>
    <message>
        <source>overdue · %1</source>
        <extracomment>A card&apos;s due date that has passed; %1 is the date as the service sent it.</extracomment>
        <translation>überfällig · %1</translation>
    </message>
    <message>
        <source>due today</source>
        <extracomment>A card&apos;s due date, shown in place of the date.</extracomment>
        <translation>heute fällig</translation>
    </message>
    <message>
        <source>due tomorrow</source>
        <extracomment>A card&apos;s due date, shown in place of the date.</extracomment>
        <translation>morgen fällig</translation>
    </message>
    <message numerus="yes">
        <source>due in %Ln days</source>
        <extracomment>A card&apos;s due date, shown in place of the date; %Ln is the number of days.</extracomment>
        <translation>
            <numerusform>fällig in %Ln Tag</numerusform>
            <numerusform>fällig in %Ln Tagen</numerusform>
        </translation>
    </message>
    <message>
        <source>Due %1, overdue</source>
        <extracomment>Accessible name of a card&apos;s passed due date; %1 is the date.</extracomment>
        <translation>Fällig %1, überfällig</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <extracomment>Accessible name of a near due date: %1 says when (&quot;due tomorrow&quot;), %2 is the date.</extracomment>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>TicketDetailModel</name>
    <message>
        <source>Local cache is unavailable; using Orvo directly.</source>
        <translation>Der lokale Zwischenspeicher ist nicht verfügbar; Orvo wird direkt verwendet.</translation>
    </message>
</context>
<context>
    <name>TicketDetailView</name>
    <message>
        <source>Open in Orvo</source>
        <translation>In Orvo öffnen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Loading ticket…</source>
        <translation>Ticket wird geladen …</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <extracomment>The ticket window&apos;s state, at its foot: asking the service for a newer ticket.</extracomment>
        <translation>Suche nach Änderungen …</translation>
    </message>
    <message>
        <source>Saved copy · offline</source>
        <extracomment>The ticket window&apos;s state, at its foot: the ticket shown is the copy saved on this computer.</extracomment>
        <translation>Gespeicherte Kopie · offline</translation>
    </message>
    <message>
        <source>Up to date</source>
        <extracomment>The ticket window&apos;s state, at its foot: the ticket is as the service has it.</extracomment>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>SQLite cache</source>
        <translation>SQLite-Zwischenspeicher</translation>
    </message>
</context>
<context>
    <name>TicketNotifications</name>
    <message>
        <source>Open</source>
        <extracomment>The button of a desktop notification that opens the ticket.</extracomment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <extracomment>Ends a notification&apos;s list of ticket keys (&quot;KAN-1, KAN-2 and 3 more&quot;).</extracomment>
        <translation> und %1 weitere</translation>
    </message>
    <message>
        <source>%1 of your tickets changed</source>
        <extracomment>A notification&apos;s title: %1 (always more than three) of the user&apos;s tickets changed in a refresh.</extracomment>
        <translation>%1 Ihrer Tickets wurden geändert</translation>
    </message>
    <message>
        <source>%1 assigned to you</source>
        <translation>%1 wurde Ihnen zugewiesen</translation>
    </message>
    <message>
        <source>%1 moved to %2</source>
        <extracomment>A notification&apos;s title: the user&apos;s ticket %1 moved to the column %2.</extracomment>
        <translation>%1 wurde nach %2 verschoben</translation>
    </message>
</context>
<context>
    <name>TicketPreview</name>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>%1 to see all of it.</source>
        <extracomment>%1 is the link &quot;Open the ticket in Orvo&quot;, after a note that the page cut the ticket.</extracomment>
        <translation>%1, um alles zu sehen.</translation>
    </message>
    <message>
        <source>Open the ticket in Orvo</source>
        <translation>Öffnen Sie das Ticket in Orvo</translation>
    </message>
    <message>
        <source>This ticket is too large to show in full here; the rest was cut.</source>
        <translation>Dieses Ticket ist zu groß, um es hier vollständig anzuzeigen; der Rest wurde abgeschnitten.</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <extracomment>Beside the heading &quot;Comments&quot;: %1 comments shown of %2.</extracomment>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Unknown author</source>
        <translation>Unbekannter Autor</translation>
    </message>
    <message>
        <source>1 more comment is not shown.</source>
        <translation>1 weiterer Kommentar wird nicht angezeigt.</translation>
    </message>
    <message>
        <source>%1 more comments are not shown.</source>
        <translation>%1 weitere Kommentare werden nicht angezeigt.</translation>
    </message>
    <message>
        <source>No comments shown.</source>
        <translation>Keine Kommentare angezeigt.</translation>
    </message>
    <message>
        <source>No comments yet.</source>
        <translation>Noch keine Kommentare.</translation>
    </message>
    <message>
        <source>Loading more comments…</source>
        <translation>Weitere Kommentare werden geladen …</translation>
    </message>
    <message>
        <source>Loading comments…</source>
        <translation>Kommentare werden geladen …</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Show more comments</source>
        <translation>Weitere Kommentare anzeigen</translation>
    </message>
    <message>
        <source>Description</source>
        <extracomment>The accessible name of the ticket&apos;s description on its page.</extracomment>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>1 more row of this table is not shown.</source>
        <translation>1 weitere Zeile dieser Tabelle wird nicht angezeigt.</translation>
    </message>
    <message>
        <source>%1 more rows of this table are not shown.</source>
        <translation>%1 weitere Zeilen dieser Tabelle werden nicht angezeigt.</translation>
    </message>
</context>
<context>
    <name>TransportError</name>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Network operation timed out</source>
        <translation>Zeitüberschreitung bei der Netzwerkoperation</translation>
    </message>
</context>
</TS>
