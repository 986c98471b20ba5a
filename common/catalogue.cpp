// The catalogue is held row by row, so that each message's seven languages can be read
// together against the message's role.
#include "common/catalogue.h"

#include "platform/environment.h"
#include "platform/text.h"

namespace {

// The order of these values is the order of the texts in each kCatalogue row. kCatalogue is
// indexed by these values, and kColumns, which comes after the last language, is the row width of
// seven. A new language needs a value here before kColumns and one more text in every row.
enum Column { kEnglish, kGerman, kSpanish, kPolish, kFinnish, kRussian, kFrench, kColumns };

// Both tables take their size from this count. Row N of kCatalogue belongs to the Text that
// kMessages[N] points to. A new message therefore needs its pointer and its row at the same
// position, and this number raised; more initializers than the count do not compile.
constexpr int kMessageCount = 57;

// In the order of assignment; the rows of kCatalogue follow it.
// clang-format off
Text* const kMessages[kMessageCount] = {
    &MsgLicensesTab, &MsgEulaTab, &MsgReadmeTab, &MsgCreditsTab, &MsgNeedRootOrAdmin,
    &MsgError, &MsgBundleNotFound, &MsgNotEnoughParameters, &MsgBadExtension,
    &MsgVisitWebsite, &MsgSendEmail, &MsgInfoWindowTitle, &MsgBuildLabel, &MsgVersionLabel,
    &MsgByLabel, &MsgNoLaunchScript, &MsgGeneralLaunchError, &MsgUsage, &MsgTargetHint,
    &MsgInstallerTitle, &MsgSelectArchive, &MsgInstallButton, &MsgConsoleApplication,
    &MsgGuiApplication, &MsgUntarFailed, &MsgArchUnsupported, &MsgFilesToInstall,
    &MsgPermissionDenied, &MsgSuccess, &MsgInstalled, &MsgNotInstalled, &MsgPleaseWait,
    &MsgAbort, &MsgAnalysingArchive, &MsgTerminationProblem, &MsgSentErrorCode,
    &MsgCrashReporter, &MsgDummyApp, &MsgArchiveRefused, &MsgNameEmpty, &MsgNameAbsolute,
    &MsgNameBadPart, &MsgNameOutside, &MsgNameBelowLink, &MsgEntryNotFolder, &MsgEntryAlsoLink,
    &MsgEntryHardLink, &MsgEntryDevice, &MsgEntryOtherKind, &MsgListingLineUnread,
    &MsgForeignBundleFolder, &MsgNoPrivateFolder, &MsgNoRoomForCopy, &MsgUpdateFailed, &MsgUpdateNotUndone,
    &MsgNameTooLong, &MsgOldEntriesKept,
};

// Columns: English, German, Spanish, Polish, Finnish, Russian (also Ukrainian), French.
// The blanks at the ends of the tab captions and header labels, the leading blank of row 36
// and the missing ones of row 7 matter: the programs join these texts to others as they are.
// The odd texts (Russian "cannot", the French trailing blank and "…") are the shipped
// wording, not typos to fix. Rows 39 to 50 and 56 quote names in each language's own marks;
// "%1" and "%2" are filled in by FillMessage.
const char16_t* const kCatalogue[kMessageCount][kColumns] = {
    // 1 MsgLicensesTab
    {u" Licenses ",
     u" Lizenzen ",
     u" Licencias ",
     u" Licencje ",
     u" Lisenssit ",
     u" Лицензии ",
     u" Licences "},
    // 2 MsgEulaTab
    {u" EULA ",
     u" Lizenzvertrag ",
     u" EULA ",
     u" EULA ",
     u" Käyttöoikeussopimus ",
     u" Лицензионное соглашение ",
     u" CLUF "},
    // 3 MsgReadmeTab
    {u" Readme ",
     u" Liesmich ",
     u" Léame ",
     u" Czytaj to ",
     u" Lueminut ",
     u" Прочти меня ",
     u" Lisez-moi "},
    // 4 MsgCreditsTab
    {u" Credits ",
     u" Mitwirkende ",
     u" Créditos ",
     u" Autorzy ",
     u" Tekijät ",
     u" Благодарности ",
     u" Crédits "},
    // 5 MsgNeedRootOrAdmin
    {u"This program needs to be run as Root or Bundleadm.",
     u"Dieses Programm muss als Root oder Bundleadm ausgeführt werden",
     u"Este programa necesita ser ejecutado como Administrador (Root) o Bundleadm",
     u"ten program musi być uruchomiony jako Root lub Bundleadm.",
     u"Ohjelma pitää ajaa Root tai Bundleadm oikeuksilla",
     u"Чтобы запустить эту программу вы должны иметь права администратора.",
     u"Ce programme doit être exécuté en tant que Root ou Bundleadm."},
    // 6 MsgError
    {u"Error",
     u"Fehler",
     u"Error",
     u"Błąd",
     u"Virhe",
     u"Ошибка",
     u"Erreur"},
    // 7 MsgBundleNotFound
    {u": The application bundle has not been found.",
     u": Dieses Programm konnte nicht gefunden werden.",
     u": No se ha encontrado el paquete de la aplicación (bundle).",
     u":Pakiet aplikacji nie został odnaleziony.",
     u"Ohjelmistopakettia ei löytynyt",
     u": Пакет приложения не был найден..",
     u"Le paquet de l’application n’a pas été trouvé."},
    // 8 MsgNotEnoughParameters
    {u"Not enough parameters specified.",
     u"Nicht genug Programmparameter gefunden.",
     u"Parámetros especificados insuficientes.",
     u"Podano za mało parametrów.",
     u"Riittämättömät parametrit",
     u"Указано недостаточно параметров.",
     u"Nombre de paramètres insuffisant."},
    // 9 MsgBadExtension
    {u"Bundles with this extension cannot be opened by bundlerun.",
     u"Programme mit dieser Endung können von bundlerun nicht geöffnet werden.",
     u"Los paquetes (bundles) con esta extensión no pueden ser abiertos por la aplicación.",
     u"Pakiety z tym rozszerzeniem niemogą być otwarte przez bundlerun.",
     u"Bundlerun ei avaa pakettia tällä tiedostonimiliitteellä.",
     u"Пакеты с таким расширением cannot не могут быть открыты.",
     u"Les paquets avec cette extension ne peuvent pas être ouvert par bundlerun. "},
    // 10 MsgVisitWebsite
    {u"Visit Website",
     u"Webseite besuchen",
     u"Visitar sitio web",
     u"Odwiedź stronę",
     u"Vieraile verkkosivulla",
     u"Посетить сайт",
     u"Visiter le site web"},
    // 11 MsgSendEmail
    {u"Send E-mail",
     u"E-Mail senden",
     u"Enviar correo electrónico",
     u"Wyślij e-mail",
     u"Lähetä sähköpostia",
     u"Написать письмо",
     u"Envoyer un e-mail"},
    // 12 MsgInfoWindowTitle
    {u"Application Info",
     u"Programminformationen",
     u"Información de la aplicación",
     u"Informacje o aplikacji",
     u"Sovelluksen tiedot",
     u"Информация о приложении",
     u"Informations sur l’application"},
    // 13 MsgBuildLabel
    {u" Build ",
     u" Build ",
     u" Compilación ",
     u" Build ",
     u" Build ",
     u" Сборка ",
     u" Build "},
    // 14 MsgVersionLabel
    {u" Version ",
     u" Version ",
     u" Versión ",
     u" Wersja ",
     u" Versio ",
     u" Версия ",
     u" Version "},
    // 15 MsgByLabel
    {u" by ",
     u" von ",
     u" por ",
     u" autorstwa ",
     u" tekijä ",
     u" от ",
     u" par "},
    // 16 MsgNoLaunchScript
    {u"Error launching the application:\rNo launch.sh was found.",
     u"Fehler beim Starten des Programms:\rEs wurde keine launch.sh gefunden.",
     u"Error al iniciar la aplicación:\rNo se ha encontrado launch.sh.",
     u"Błąd podczas uruchamiania aplikacji:\rNie znaleziono pliku launch.sh.",
     u"Virhe sovelluksen käynnistyksessä:\rTiedostoa launch.sh ei löytynyt.",
     u"Ошибка запуска приложения:\rФайл launch.sh не найден.",
     u"Erreur au lancement de l’application :\rAucun launch.sh n’a été trouvé."},
    // 17 MsgGeneralLaunchError
    {u"General error launching the application.",
     u"Allgemeiner Fehler beim Starten des Programms.",
     u"Error general al iniciar la aplicación.",
     u"Ogólny błąd podczas uruchamiania aplikacji.",
     u"Yleinen virhe sovelluksen käynnistyksessä.",
     u"Общая ошибка запуска приложения.",
     u"Erreur générale au lancement de l’application."},
    // 18 MsgUsage
    {u"USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]",
     u"BENUTZUNG: bundlerun/bundleview/... ziel.cap/ziel.apx [Parameter]",
     u"USO: aplicación/bundleview/... destino.cap/destino.apx [parámetros]",
     u"SKLADNIA: bundlerun/bundleview/... target.cap/target.apx [parametry]",
     u"KÄYTTÖ: bundlerun/bundleview/... target.cap/target.apx [parameters]",
     u"Использование: bundlerun/bundleview/... target.cap/target.apx [параметры]",
     u"UTILISATION : bundlerun/bundleview/… target.cap/target.apx [paramètres]"},
    // 19 MsgTargetHint
    {u"Target cap/apx must be in /app/ or supplied with an absolute path.",
     u"Zielprogramm muss in /app/ sein oder mit absolutem Pfad angegeben werden.",
     u"El destino cap/apx debe estar en /app/ o estar dentro de la ruta absoluta.",
     u"Cel cap/apx musi być w /app/ lub podana pełna ścieżka.",
     u"Kohde cap/apx pitää olla sijainnissa /app/ tai omata absoluuttisen polun.",
     u"Целевой cap/apx должна быть в  /app/ или указана полный путем..",
     u"La cible cap/apx doit se trouver dans /app/ ou être spécifiée avec un chemin absolu."},
    // 20 MsgInstallerTitle
    {u"Application Bundle Installer",
     u"Installationsprogramm für Programmpakete",
     u"Instalador de paquetes de aplicaciones",
     u"Instalator pakietów aplikacji",
     u"Sovelluspakettien asennusohjelma",
     u"Установщик пакетов приложений",
     u"Installateur de paquets d’applications"},
    // 21 MsgSelectArchive
    {u"Please select a .tar.gz file you would like to install...",
     u"Bitte wählen Sie die .tar.gz-Datei, die Sie installieren möchten...",
     u"Seleccione el archivo .tar.gz que desea instalar...",
     u"Wybierz plik .tar.gz, który chcesz zainstalować...",
     u"Valitse asennettava .tar.gz-tiedosto...",
     u"Выберите файл .tar.gz, который вы хотите установить...",
     u"Veuillez choisir le fichier .tar.gz à installer…"},
    // 22 MsgInstallButton
    {u"Install...",
     u"Installieren...",
     u"Instalar...",
     u"Zainstaluj...",
     u"Asenna...",
     u"Установить...",
     u"Installer…"},
    // 23 MsgConsoleApplication
    {u"Console Application",
     u"Konsolenprogramm",
     u"Aplicación de consola",
     u"Aplikacja konsolowa",
     u"Konsolisovellus",
     u"Консольное приложение",
     u"Application console"},
    // 24 MsgGuiApplication
    {u"GUI Application",
     u"Grafisches Programm",
     u"Aplicación gráfica",
     u"Aplikacja graficzna",
     u"Graafinen sovellus",
     u"Графическое приложение",
     u"Application graphique"},
    // 25 MsgUntarFailed
    {u"Could not untar the archive.",
     u"Das Archiv konnte nicht entpackt werden.",
     u"No se ha podido descomprimir el archivo.",
     u"Nie można rozpakować archiwum.",
     u"Arkiston purkaminen epäonnistui.",
     u"Не удалось распаковать архив.",
     u"Impossible de décompresser l’archive."},
    // 26 MsgArchUnsupported
    {u"This program does not support your current system architecture.\rIt cannot be installed.",
     u"Dieses Programm unterstützt die Architektur Ihres Systems nicht.\rEs kann nicht installiert werden.",
     u"Este programa no es compatible con la arquitectura de su sistema.\rNo se puede instalar.",
     u"Ten program nie obsługuje architektury Twojego systemu.\rNie można go zainstalować.",
     u"Tämä ohjelma ei tue järjestelmäsi arkkitehtuuria.\rSitä ei voi asentaa.",
     u"Эта программа не поддерживает архитектуру вашей системы.\rЕё невозможно установить.",
     u"Ce programme ne prend pas en charge l’architecture de votre système.\rIl ne peut pas être installé."},
    // 27 MsgFilesToInstall
    {u"Files to install: ",
     u"Zu installierende Dateien: ",
     u"Archivos que se instalarán: ",
     u"Pliki do zainstalowania: ",
     u"Asennettavia tiedostoja: ",
     u"Файлов для установки: ",
     u"Fichiers à installer : "},
    // 28 MsgPermissionDenied
    {u"Installation error: Permission denied.",
     u"Installationsfehler: Zugriff verweigert.",
     u"Error de instalación: permiso denegado.",
     u"Błąd instalacji: odmowa dostępu.",
     u"Asennusvirhe: lupa evätty.",
     u"Ошибка установки: доступ запрещён.",
     u"Erreur d’installation : permission refusée."},
    // 29 MsgSuccess
    {u"Success!",
     u"Erfolgreich!",
     u"¡Éxito!",
     u"Sukces!",
     u"Onnistui!",
     u"Успешно!",
     u"Succès !"},
    // 30 MsgInstalled
    {u"The application has been installed successfully.",
     u"Das Programm wurde erfolgreich installiert.",
     u"La aplicación se ha instalado correctamente.",
     u"Aplikacja została pomyślnie zainstalowana.",
     u"Sovellus asennettiin onnistuneesti.",
     u"Приложение успешно установлено.",
     u"L’application a été installée avec succès."},
    // 31 MsgNotInstalled
    {u"The application has not been installed.",
     u"Das Programm wurde nicht installiert.",
     u"La aplicación no se ha instalado.",
     u"Aplikacja nie została zainstalowana.",
     u"Sovellusta ei asennettu.",
     u"Приложение не было установлено.",
     u"L’application n’a pas été installée."},
    // 32 MsgPleaseWait
    {u"Please Wait...",
     u"Bitte warten...",
     u"Espere, por favor...",
     u"Proszę czekać...",
     u"Odota hetki...",
     u"Пожалуйста, подождите...",
     u"Veuillez patienter…"},
    // 33 MsgAbort
    {u"Abort",
     u"Abbrechen",
     u"Cancelar",
     u"Przerwij",
     u"Keskeytä",
     u"Прервать",
     u"Abandonner"},
    // 34 MsgAnalysingArchive
    {u"The installation pack is currently being analyzed. Please stand by.",
     u"Das Installationspaket wird gerade analysiert. Bitte warten.",
     u"Se está analizando el paquete de instalación. Espere, por favor.",
     u"Trwa analiza pakietu instalacyjnego. Proszę czekać.",
     u"Asennuspakettia analysoidaan. Odota hetki.",
     u"Идёт анализ установочного пакета. Пожалуйста, подождите.",
     u"Le paquet d’installation est en cours d’analyse. Veuillez patienter."},
    // 35 MsgTerminationProblem
    {u"Termination Problem",
     u"Problem beim Beenden",
     u"Problema al terminar",
     u"Problem z zakończeniem",
     u"Lopetusongelma",
     u"Проблема при завершении",
     u"Problème à la fermeture"},
    // 36 MsgSentErrorCode
    {u" has sent an Error Code. Did the application run and terminate correctly? Click NO to send a bug report.",
     u" hat einen Fehlercode gemeldet. Wurde das Programm korrekt ausgeführt und beendet? Klicken Sie auf NEIN, um einen Fehlerbericht zu senden.",
     u" ha devuelto un código de error. ¿Se ejecutó y terminó correctamente la aplicación? Pulse NO para enviar un informe de errores.",
     u" zwrócił kod błędu. Czy aplikacja uruchomiła się i zakończyła poprawnie? Kliknij NIE, aby wysłać raport o błędzie.",
     u" palautti virhekoodin. Toimiko sovellus ja päättyikö se oikein? Napsauta EI lähettääksesi virheraportin.",
     u" вернуло код ошибки. Приложение запустилось и завершилось правильно? Нажмите НЕТ, чтобы отправить отчёт об ошибке.",
     u" a renvoyé un code d’erreur. L’application s’est-elle exécutée et terminée correctement ? Cliquez sur NON pour envoyer un rapport de bogue."},
    // 37 MsgCrashReporter
    {u"Crash Reporter",
     u"Absturzmelder",
     u"Informe de fallos",
     u"Raport awarii",
     u"Kaatumisraportti",
     u"Отчёт о сбое",
     u"Rapport de plantage"},
    // 38 MsgDummyApp
    {u"DUMMY APP - STILL TODO",
     u"TODO - PROGRAMM NOCH NICHT FERTIG",
     u"DUMMY APP - STILL TODO",
     u"ATRAPA APLIKACJI - DO DOKONCZENIA",
     u"",
     u"Приложение все еще разрабатывается",
     u"APP Factice - Reste à faire."},
    // 39 MsgArchiveRefused
    {u"The archive cannot be installed:",
     u"Das Archiv kann nicht installiert werden:",
     u"No se puede instalar el archivo:",
     u"Nie można zainstalować archiwum:",
     u"Arkistoa ei voi asentaa:",
     u"Архив невозможно установить:",
     u"L’archive ne peut pas être installée :"},
    // 40 MsgNameEmpty
    {u"The name \"%1\" is empty.",
     u"Der Name „%1“ ist leer.",
     u"El nombre «%1» está vacío.",
     u"Nazwa „%1” jest pusta.",
     u"Nimi ”%1” on tyhjä.",
     u"Имя «%1» пустое.",
     u"Le nom « %1 » est vide."},
    // 41 MsgNameAbsolute
    {u"The name \"%1\" is absolute.",
     u"Der Name „%1“ ist absolut.",
     u"El nombre «%1» es absoluto.",
     u"Nazwa „%1” jest bezwzględna.",
     u"Nimi ”%1” on absoluuttinen.",
     u"Имя «%1» абсолютное.",
     u"Le nom « %1 » est absolu."},
    // 42 MsgNameBadPart
    {u"The name \"%1\" has an empty, \".\" or \"..\" part.",
     u"Der Name „%1“ hat einen leeren Teil oder einen Teil „.“ oder „..“.",
     u"El nombre «%1» tiene una parte vacía, «.» o «..».",
     u"Nazwa „%1” ma pustą część, „.” lub „..”.",
     u"Nimessä ”%1” on tyhjä osa, ”.” tai ”..”.",
     u"Имя «%1» содержит пустую часть, «.» или «..».",
     u"Le nom « %1 » a une partie vide, « . » ou « .. »."},
    // 43 MsgNameOutside
    {u"The name \"%1\" lies outside the folder \"%2\".",
     u"Der Name „%1“ liegt außerhalb des Ordners „%2“.",
     u"El nombre «%1» está fuera de la carpeta «%2».",
     u"Nazwa „%1” leży poza folderem „%2”.",
     u"Nimi ”%1” on kansion ”%2” ulkopuolella.",
     u"Имя «%1» находится вне папки «%2».",
     u"Le nom « %1 » se trouve hors du dossier « %2 »."},
    // 44 MsgNameBelowLink
    {u"The name \"%1\" lies below the symbolic link \"%2\".",
     u"Der Name „%1“ liegt unterhalb der symbolischen Verknüpfung „%2“.",
     u"El nombre «%1» está debajo del enlace simbólico «%2».",
     u"Nazwa „%1” leży pod dowiązaniem symbolicznym „%2”.",
     u"Nimi ”%1” on symbolisen linkin ”%2” alla.",
     u"Имя «%1» находится под символической ссылкой «%2».",
     u"Le nom « %1 » se trouve sous le lien symbolique « %2 »."},
    // 45 MsgEntryNotFolder
    {u"The entry \"%1\" is the bundle folder but no folder.",
     u"Der Eintrag „%1“ ist der Programmordner, aber kein Ordner.",
     u"La entrada «%1» es la carpeta del paquete, pero no es una carpeta.",
     u"Wpis „%1” jest folderem pakietu, ale nie jest folderem.",
     u"Kohde ”%1” on paketin kansio, mutta se ei ole kansio.",
     u"Запись «%1» — папка пакета, но не является папкой.",
     u"L’entrée « %1 » est le dossier du paquet, mais pas un dossier."},
    // 46 MsgEntryAlsoLink
    {u"The entry \"%1\" is stored as a symbolic link as well.",
     u"Der Eintrag „%1“ ist außerdem als symbolische Verknüpfung gespeichert.",
     u"La entrada «%1» también está guardada como enlace simbólico.",
     u"Wpis „%1” jest zapisany także jako dowiązanie symboliczne.",
     u"Kohde ”%1” on tallennettu myös symbolisena linkkinä.",
     u"Запись «%1» сохранена также как символическая ссылка.",
     u"L’entrée « %1 » est aussi enregistrée comme lien symbolique."},
    // 47 MsgEntryHardLink
    {u"The entry \"%1\" is a hard link to \"%2\".",
     u"Der Eintrag „%1“ ist eine harte Verknüpfung auf „%2“.",
     u"La entrada «%1» es un enlace duro a «%2».",
     u"Wpis „%1” jest dowiązaniem twardym do „%2”.",
     u"Kohde ”%1” on kova linkki kohteeseen ”%2”.",
     u"Запись «%1» — жёсткая ссылка на «%2».",
     u"L’entrée « %1 » est un lien physique vers « %2 »."},
    // 48 MsgEntryDevice
    {u"The entry \"%1\" is a device node.",
     u"Der Eintrag „%1“ ist eine Gerätedatei.",
     u"La entrada «%1» es un archivo de dispositivo.",
     u"Wpis „%1” jest plikiem urządzenia.",
     u"Kohde ”%1” on laitetiedosto.",
     u"Запись «%1» — файл устройства.",
     u"L’entrée « %1 » est un fichier de périphérique."},
    // 49 MsgEntryOtherKind
    {u"The entry \"%1\" is of a kind that is not installed.",
     u"Der Eintrag „%1“ ist von einer Art, die nicht installiert wird.",
     u"La entrada «%1» es de un tipo que no se instala.",
     u"Wpis „%1” jest rodzaju, który nie jest instalowany.",
     u"Kohde ”%1” on tyyppiä, jota ei asenneta.",
     u"Запись «%1» имеет тип, который не устанавливается.",
     u"L’entrée « %1 » est d’un type qui n’est pas installé."},
    // 50 MsgListingLineUnread
    {u"A line of the archive's listing is not understood: %1",
     u"Eine Zeile der Archivliste ist unverständlich: %1",
     u"Una línea del listado del archivo no se entiende: %1",
     u"Wiersz listy archiwum jest niezrozumiały: %1",
     u"Arkiston luettelossa on rivi, jota ei ymmärretä: %1",
     u"Строка списка архива не распознана: %1",
     u"Une ligne de la liste de l’archive n’est pas comprise : %1"},
    // 51 MsgForeignBundleFolder: %1 the bundle folder
    {u"%1: Already there, but not a folder owned by bundleadm. Nothing has been changed.",
     u"%1: Ist bereits vorhanden, aber kein Ordner von bundleadm. Es wurde nichts verändert.",
     u"%1: Ya existe, pero no es una carpeta de bundleadm. No se ha cambiado nada.",
     u"%1: Już istnieje, ale nie jest folderem użytkownika bundleadm. Nic nie zostało zmienione.",
     u"%1: On jo olemassa, mutta ei ole bundleadm-käyttäjän kansio. Mitään ei muutettu.",
     u"%1: Уже существует, но это не папка пользователя bundleadm. Ничего не изменено.",
     u"%1: Existe déjà, mais n’est pas un dossier de bundleadm. Rien n’a été modifié."},
    // 52 MsgNoPrivateFolder: %1 the folder it was to be made in
    {u"No private folder could be made in %1",
     u"Kein privater Ordner konnte angelegt werden in %1",
     u"No se ha podido crear una carpeta privada en %1",
     u"Nie można utworzyć prywatnego folderu w %1",
     u"Yksityistä kansiota ei voitu luoda kansioon %1",
     u"Не удалось создать личную папку в %1",
     u"Impossible de créer un dossier privé dans %1"},
    // 53 MsgNoRoomForCopy: %1 the folder that lacks the room
    {u"There is not enough room for a copy of the archive in %1",
     u"Nicht genug Platz für eine Kopie des Archivs in %1",
     u"No hay espacio suficiente para una copia del archivo en %1",
     u"Za mało miejsca na kopię archiwum w %1",
     u"Arkiston kopiolle ei ole tarpeeksi tilaa kansiossa %1",
     u"Недостаточно места для копии архива в %1",
     u"Pas assez de place pour une copie de l’archive dans %1"},
    // 54 MsgUpdateFailed: %1 the entry at which the update stopped, %2 the system's reason
    {u"Installation error: %1: %2. The installed version has been kept as it was.",
     u"Installationsfehler: %1: %2. Die installierte Version bleibt, wie sie war.",
     u"Error de instalación: %1: %2. La versión instalada se ha conservado tal como estaba.",
     u"Błąd instalacji: %1: %2. Zainstalowana wersja pozostała bez zmian.",
     u"Asennusvirhe: %1: %2. Asennettu versio säilytettiin ennallaan.",
     u"Ошибка установки: %1: %2. Установленная версия сохранена без изменений.",
     u"Erreur d’installation : %1 : %2. La version installée a été conservée telle quelle."},
    // 55 MsgUpdateNotUndone: %1 and %2 as in row 54; %3 the first entry that could not be put
    // back, %4 why
    {u"Installation error: %1: %2. Not everything could be put back, first of all %3: %4.",
     u"Installationsfehler: %1: %2. Nicht alles konnte zurückgesetzt werden, als Erstes %3: %4.",
     u"Error de instalación: %1: %2. No se ha podido restaurar todo, en primer lugar %3: %4.",
     u"Błąd instalacji: %1: %2. Nie wszystko udało się przywrócić, przede wszystkim %3: %4.",
     u"Asennusvirhe: %1: %2. Kaikkea ei voitu palauttaa, ensimmäisenä %3: %4.",
     u"Ошибка установки: %1: %2. Не всё удалось вернуть, прежде всего %3: %4.",
     u"Erreur d’installation : %1 : %2. Tout n’a pas pu être remis en place, d’abord %3 : %4."},
    // 56 MsgNameTooLong: %1 the name's beginning, %2 the system's limit in bytes
    {u"The name \"%1\" is longer than the %2 bytes a path may have.",
     u"Der Name „%1“ ist länger als die %2 Bytes, die ein Pfad haben darf.",
     u"El nombre «%1» es más largo que los %2 bytes que puede tener una ruta.",
     u"Nazwa „%1” jest dłuższa niż %2 bajtów dozwolonych dla ścieżki.",
     u"Nimi ”%1” on pidempi kuin polun suurin sallittu pituus, %2 tavua.",
     u"Имя «%1» длиннее допустимых для пути %2 байт.",
     u"Le nom « %1 » dépasse les %2 octets qu’un chemin peut avoir."},
    // 57 MsgOldEntriesKept: %1 the folder that keeps them, each at its place below it
    {u"What could not be put back or removed has been kept in %1.",
     u"Was nicht zurückgesetzt oder entfernt werden konnte, wurde in %1 aufbewahrt.",
     u"Lo que no se ha podido restaurar ni eliminar se ha conservado en %1.",
     u"To, czego nie udało się przywrócić ani usunąć, zachowano w %1.",
     u"Se, mitä ei voitu palauttaa tai poistaa, on säilytetty kansiossa %1.",
     u"То, что не удалось вернуть или удалить, сохранено в %1.",
     u"Ce qui n’a pas pu être remis en place ni supprimé a été conservé dans %1."},
};
// clang-format on

Column ColumnForLanguage(const Text& language) {
  // Exact, case-sensitive comparisons in this order; everything else reads English.
  if (plat::str_equal(language, u"de")) return kGerman;
  if (plat::str_equal(language, u"es")) return kSpanish;
  if (plat::str_equal(language, u"pl")) return kPolish;
  if (plat::str_equal(language, u"fi")) return kFinnish;
  // Two codes lead to the same column here, so a Ukrainian LANG gets the same texts as a Russian
  // one.
  if (plat::str_equal(language, u"ru") || plat::str_equal(language, u"uk")) return kRussian;
  if (plat::str_equal(language, u"fr")) return kFrench;
  // This is reached for "en", the value ReadLanguage sets when LANG is empty. It is also reached
  // for an upper-case code such as "DE", because every comparison above is case-sensitive.
  return kEnglish;
}

}  // namespace

// Sets the global Language, which ChooseMessages reads. It must therefore run before
// ChooseMessages for LANG to have any effect.
void ReadLanguage() {
  const Text value = plat::env_get(u"LANG");
  // An empty or unset LANG gives "en". Otherwise only the two characters that str_mid takes from
  // position 1 are kept, so nothing after them in the value can change the choice. A value such as
  // "C" cannot spell any of the codes and reads English.
  Language = value.empty() ? Text(u"en") : plat::str_mid(value, 1, 2);
}

// Empties every message through the same pointers that ChooseMessages fills. Anything later joined
// from the messages holds only its other parts; ComposeInfoHeader, for instance, then puts the
// author directly after the name with no MsgByLabel between them. A later ChooseMessages fills
// them all again.
void ClearMessages() {
  for (Text* message : kMessages) message->clear();
}

// Picks the column once, then copies each row's text for that column into the Text its kMessages
// entry points to. All messages change together, and calling this again after Language changes
// switches the whole set. The row index is the position in kMessages, which is why both tables
// must keep one order.
void ChooseMessages() {
  const Column column = ColumnForLanguage(Language);
  // Row 38 has an empty Finnish text, so under "fi" MsgDummyApp is empty.
  for (int row = 0; row < kMessageCount; ++row) *kMessages[row] = kCatalogue[row][column];
}

// Builds the result in one left-to-right pass. A '%' followed by a digit d from 1 to 9 is replaced
// by values[d-1] when at least d values were given; every other character is copied. For example,
// "%1 in %2" with {"a.txt", "/app"} gives "a.txt in /app".
Text FillMessage(const Text& message, const std::vector<Text>& values) {
  // One pass over the message alone: the values are copied, never searched, so a name
  // holding "%2" is shown as it is.
  Text filled;
  for (std::size_t k = 0; k < message.size(); ++k) {
    // The last character has no next one; reading '\0' there keeps the lookup inside the message,
    // so a '%' at the very end is copied as it is.
    const char16_t next = k + 1 < message.size() ? message[k + 1] : u'\0';
    // Digits '1' to '9' give indexes 0 to 8, and any other next character gives 9. The catalogue's
    // messages use at most four values, so with them index 9 never selects a value and "%0" or "%
    // " is copied unchanged.
    const std::size_t index = next >= u'1' && next <= u'9' ? std::size_t(next - u'1') : 9;
    // A placeholder without a value stays in the text. With two values, "%3" copies the '%' in
    // this round and the '3' in the next one.
    if (message[k] == u'%' && index < values.size()) {
      filled += values[index];
      // Skips the digit just used. Only one digit is read, so "%12" with two values gives
      // values[0] followed by "2".
      ++k;
    } else {
      filled += message[k];
    }
  }
  return filled;
}
