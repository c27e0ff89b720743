#!/usr/bin/env python3
"""Writes the sample prompt files PCBTEXT (English) and PCBTEXT.DEU (German).

Each prompt is one 80-byte record: a one-byte code and 79 bytes of text,
padded with blanks. The German texts use CP437 for their umlauts, as a
board's files would."""
import os

PROMPTS = [
    ("A", "Welcome aboard! Press Enter to go on", "Willkommen an Bord! Weiter mit der Eingabetaste"),
    ("A", "Your first name", "Ihr Vorname"),
    ("A", "Your last name", "Ihr Nachname"),
    ("B", "Password (dots echo)", "Kennwort (Punkte als Echo)"),
    ("B", "Wrong password, try again", "Falsches Kennwort, bitte noch einmal"),
    ("B", "Too many tries. Good-bye for now", "Zu viele Versuche. Auf Wiedersehen"),
    ("C", "City and state you call from", "Stadt und Land, aus dem Sie anrufen"),
    ("C", "Phone number (voice)", "Telefonnummer (Sprache)"),
    ("C", "Is everything above correct (Y/N)?", "Ist alles oben richtig (J/N)?"),
    ("D", "Main board command", "Befehl im Hauptbrett"),
    ("D", "Minutes left today:", "Heute verbleibende Minuten:"),
    ("D", "Sorry, your time is up for today", "Leider ist Ihre Zeit für heute um"),
    ("E", "Conference number to join", "Nummer der Konferenz zum Beitreten"),
    ("E", "You are now in conference", "Sie sind jetzt in der Konferenz"),
    ("E", "No such conference here", "Diese Konferenz gibt es hier nicht"),
    ("F", "Read messages: (F)orward, (R)everse, (N)ew", "Nachrichten lesen: (V)orwärts, (R)ückwärts, (N)eu"),
    ("F", "Message number to start at", "Nachrichtennummer für den Anfang"),
    ("F", "End of messages in this conference", "Ende der Nachrichten in dieser Konferenz"),
    ("G", "To whom (Enter for ALL)", "An wen (Eingabe für ALLE)"),
    ("G", "Subject of your message", "Betreff Ihrer Nachricht"),
    ("G", "Save, Abort, Continue or List?", "Sichern, Abbrechen, Weiter oder Liste?"),
    ("G", "Message saved as number", "Nachricht gesichert als Nummer"),
    ("H", "Private message (Y/N)?", "Private Nachricht (J/N)?"),
    ("H", "Reply to this message (Y/N)?", "Auf diese Nachricht antworten (J/N)?"),
    ("H", "Kill this message (Y/N)?", "Diese Nachricht löschen (J/N)?"),
    ("I", "File name to download", "Dateiname zum Herunterladen"),
    ("I", "File name to upload", "Dateiname zum Hochladen"),
    ("I", "Transfer protocol: (Z)modem, (X)modem, (Y)modem", "Übertragung: (Z)modem, (X)modem, (Y)modem"),
    ("I", "Start your transfer now; Ctrl-X aborts", "Starten Sie die Übertragung; Strg-X bricht ab"),
    ("J", "Transfer complete. Thank you!", "Übertragung fertig. Danke schön!"),
    ("J", "Transfer aborted", "Übertragung abgebrochen"),
    ("J", "That file is already on the board", "Diese Datei ist schon im Brett"),
    ("K", "Describe your upload in one line", "Beschreiben Sie Ihr Hochladen in einer Zeile"),
    ("K", "Search the file lists for", "In den Dateilisten suchen nach"),
    ("K", "No matching files were found", "Keine passenden Dateien gefunden"),
    ("L", "More (Y/N/NonStop)?", "Mehr (J/N/Durchlauf)?"),
    ("L", "Press any key to continue", "Eine beliebige Taste drücken"),
    ("L", "Bulletin number to read", "Nummer des Bulletins zum Lesen"),
    ("M", "Page the sysop for a chat", "Den Sysop zum Plaudern rufen"),
    ("M", "The sysop is not around right now", "Der Sysop ist gerade nicht da"),
    ("M", "Chat ended, back to the board", "Plaudern beendet, zurück zum Brett"),
    ("N", "Comment to the sysop", "Bemerkung an den Sysop"),
    ("N", "Door number to open", "Nummer der Tür zum Öffnen"),
    ("N", "Returning from the door", "Rückkehr aus der Tür"),
    ("O", "Who else is online", "Wer ist sonst noch da"),
    ("O", "Node    Caller                City", "Knoten  Anrufer               Stadt"),
    ("O", "Send a message to node", "Nachricht an Knoten senden"),
    ("P", "Your settings: screen length", "Ihre Einstellungen: Bildschirmlänge"),
    ("P", "Use ANSI colour (Y/N)?", "ANSI-Farben benutzen (J/N)?"),
    ("P", "Expert mode is now on", "Expertenmodus ist jetzt an"),
    ("P", "Expert mode is now off", "Expertenmodus ist jetzt aus"),
    ("Q", "Change your password (Y/N)?", "Kennwort ändern (J/N)?"),
    ("Q", "New password", "Neues Kennwort"),
    ("Q", "Type it once more", "Noch einmal eingeben"),
    ("R", "The two did not match", "Die beiden stimmten nicht überein"),
    ("R", "Thank you for calling. Come back soon!", "Danke für Ihren Anruf. Bis bald!"),
    ("R", "Log off now (Y/N)?", "Jetzt abmelden (J/N)?"),
    ("S", "Carrier lost", "Trägersignal verloren"),
    ("S", "Inactivity timer: 1 minute left", "Untätigkeit: noch 1 Minute"),
    ("S", "Disconnected for inactivity", "Wegen Untätigkeit getrennt"),
    ("T", "Today's caller count:", "Anrufer heute:"),
    ("T", "Last caller was", "Letzter Anrufer war"),
    ("T", "Newest files since your last call", "Neueste Dateien seit Ihrem letzten Anruf"),
    ("U", "Questionnaire: answer each line", "Fragebogen: jede Zeile beantworten"),
    ("U", "Your answers have been saved", "Ihre Antworten wurden gesichert"),
    ("U", "Help for this command", "Hilfe zu diesem Befehl"),
]

# Bytes 76..79 of a record are never shown by the editor; boards leave
# them blank.
def record(code, text):
    data = text.encode("cp437")
    assert len(data) <= 75, text
    return code.encode("ascii") + data.ljust(79, b" ")

here = os.path.dirname(os.path.abspath(__file__))
for name, column in (("PCBTEXT", 1), ("PCBTEXT.DEU", 2)):
    with open(os.path.join(here, name), "wb") as out:
        for prompt in PROMPTS:
            out.write(record(prompt[0], prompt[column]))
