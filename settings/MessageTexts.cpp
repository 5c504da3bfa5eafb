#include "settings/MessageTexts.h"

namespace qm {

namespace {
// Kept as a literal so the built-in texts never depend on the order of static start-up.
constexpr char kSeparator[] = "\\\\==================\\\\";
}  // namespace

const std::string LanguageSeparator = kSeparator;

const Lines& DefaultEnglishLocalization() {
  static const Lines text = {
      kSeparator,
      "Choose ASCII-code",
      "Press to choose ASCII-code",
      "OK",
      "Cancel",
      "Waiting for button to press...",
      "Start Processing Links",
      "Stop Processing Links",
      kSeparator,
      "COMMENT",
      "Language File Name",
      "Urls list File Name",
      "Timeout (ms)",
      "Number of threads",
      "Request method (HEAD / GET / POST)",
      "The maximum size of downloaded data (in bytes)",
      "Delay between requests for each separate thread (ms)",
      kSeparator,
      "Quillmark",
      "",
      "Menu",
      "About",
      "Start Processing Links",
      "Settings",
      "Show Settings Form",
      "Set Current",
      "Load Profile",
      "Save Profile",
      "Reset Profile",
      "Localization",
      "Set Language File",
      "Set English",
      "Set French",
      "Set Russian",
      "Exit",
      kSeparator,
      "Settings",
      "",
      "Menu",
      "Set Current",
      "Load Profile",
      "Save Profile",
      "Load Settings Only",
      "Reset Settings Only",
      "Reset Profile",
      "-",
      "Change Font",
      "About",
      "Close",
      "Actions",
      "PARAMS",
      "Load",
      "Save",
      "Set",
      "Reset",
      "WINDOWS",
      "Load",
      "Save",
      "Reset",
      "LANGUAGE",
      "Load",
      "Save",
      "Set",
      "Reset",
      "PROFILE",
      "Load",
      "Save",
      "Set",
      "Reset",
      kSeparator,
      "About",
      "OK",
      "Quillmark",
      "Copyright (C) 2016 the Quillmark developers",
      kSeparator,
  };
  return text;
}

const Lines& DefaultFrenchLocalization() {
  static const Lines text = {
      kSeparator,
      "Choisissez code ASCII",
      "Appuyez sur pour choisir code ASCII",
      "Sur OK",
      "Annuler",
      "En attendant bouton appuyer...",
      "Start Processing Links",
      "Stop Processing Links",
      kSeparator,
      "COMMENTAIRE",
      "Langue Nom du fichier",
      "Liste des urls Nom du fichier",
      "Delai d'attente (ms)",
      "Nombre de threads",
      "Methode de requete (HEAD / GET / POST)",
      "La taille maximale des donnees telechargees (en octets)",
      "Délai entre les demandes pour chaque thread séparé (ms)",
      kSeparator,
      "Quillmark",
      "",
      "Menu",
      "Environ",
      "Start Processing Links",
      "Paramètres",
      "Afficher le formulaire Paramètres",
      "Réglez actuel",
      "Profil de charge",
      "Enregistrer le Profil",
      "Réinitialiser le Profil",
      "Localisation",
      "Set Fichier de langue",
      "Réglez anglais",
      "Réglez français",
      "Réglez russe",
      "Sortie",
      kSeparator,
      "Paramètres",
      "",
      "Menu",
      "Réglez actuel",
      "Profil de charge",
      "Enregistrer le Profil",
      "Charger paramètres Seulement",
      "Réinitialiser les paramètres Seulement",
      "Réinitialiser le Profil",
      "-",
      "Changer la police",
      "À Propos",
      "Près",
      "Actions",
      "PARAMS",
      "Load",
      "Save",
      "Set",
      "Reset",
      "WINDOWS",
      "Load",
      "Save",
      "Reset",
      "LANGUAGE",
      "Load",
      "Save",
      "Set",
      "Reset",
      "PROFILE",
      "Load",
      "Save",
      "Set",
      "Reset",
      kSeparator,
      "Environ",
      "Sur OK",
      "Quillmark",
      "Copyright (C) 2016 the Quillmark developers",
      kSeparator,
  };
  return text;
}

const Lines& DefaultRussianLocalization() {
  static const Lines text = {
      kSeparator,
      "Выберите ASCII-код",
      "Нажмите, чтобы выбрать ASCII-код",
      "ОК",
      "Отмена",
      "Ожидание нажатия кнопки...",
      "Start Processing Links",
      "Stop Processing Links",
      kSeparator,
      "КОММЕНТАРИЙ",
      "Имя языкового файла",
      "Имя файла со списком ссылок",
      "Таймаут (мсек)",
      "Количество потоков",
      "Метод запроса (HEAD / GET / POST)",
      "Максимальный размер скачиваемых данных (в байтах)",
      "Таймаут между запросами для каждого отдельного потока (мсек)",
      kSeparator,
      "Quillmark",
      "",
      "Меню",
      "О программе",
      "Start Processing Links",
      "Настройки",
      "Показать форму настроек",
      "Установить текущий",
      "Загрузить профиль",
      "Сохранить профиль",
      "Сброс профиля",
      "Локализация",
      "Установить языковый файл",
      "Установить английский язык",
      "Установить французский язык",
      "Установить русский язык",
      "Выход",
      kSeparator,
      "Настройки",
      "",
      "Меню",
      "Установить текущий",
      "Загрузить профиль",
      "Сохранить профиль",
      "Загрузить только настройки",
      "Сброс только настроек",
      "Сброс профиля",
      "-",
      "Изменить шрифт",
      "О программе",
      "Закрыть",
      "Actions",
      "PARAMS",
      "Load",
      "Save",
      "Set",
      "Reset",
      "WINDOWS",
      "Load",
      "Save",
      "Reset",
      "LANGUAGE",
      "Load",
      "Save",
      "Set",
      "Reset",
      "PROFILE",
      "Load",
      "Save",
      "Set",
      "Reset",
      kSeparator,
      "О программе",
      "Хорошо",
      "Quillmark",
      "Copyright (C) 2016 the Quillmark developers",
      kSeparator,
  };
  return text;
}

Lines LanguageSection(const Lines& text, int n) {
  Lines section;
  if (n < 1 || text.empty()) return section;
  const std::string& separator = text.front();
  int counter = 0;
  for (const std::string& line : text) {
    if (line != separator) {
      if (counter == n) section.push_back(line);
    } else if (counter == n) {
      break;
    } else {
      ++counter;
    }
  }
  return section;
}

const AddedTexts& EnglishAddedTexts() {
  static const AddedTexts texts{
      "Open Results Folder",
      "elapsed: {} s",
      '.',
      "Cannot open the folder \"{}\"",
      "Recent Lists",
      "List to check: {}",
      "List \"{}\" not found; F2 still checks {}",
      "Not a list file: {}",
      "No profile yet: F2 checks the list \"{}\", looked for as {}",
      "To check another list, name it in the settings (F3), drop it on this window or give it on the "
      "command line",
      "URL",
      "Outcome",
      "Reason",
      "Time (ms)",
      "Redirect target",
      "All ({})",
      "Filter by URL, reason or target",
      "Copy URLs",
      "Copy Rows as Text",
      "Open URL in Browser",
      "Open Result File",
      "Cannot open \"{}\"",
      "Parameters",
      "Checking",
      {"Polite checking", "The recommended set for sites that are not your own"},
      {"Keep connections", "Links of one host reuse open connections, at most one per slot"},
      "{} % · {} left",
      "done in {}",
      "{} s",
      "{} min {} s",
      "{} h {} min",
  };
  return texts;
}

const AddedTexts& FrenchAddedTexts() {
  static const AddedTexts texts{
      "Ouvrir le dossier des résultats",
      "durée : {} s",
      ',',
      "Impossible d'ouvrir le dossier « {} »",
      "Listes récentes",
      "Liste à vérifier : {}",
      "Liste « {} » introuvable ; F2 vérifie toujours {}",
      "Pas un fichier de liste : {}",
      "Pas encore de profil : F2 vérifie la liste « {} », cherchée à l'emplacement {}",
      "Pour vérifier une autre liste, indiquez-la dans les paramètres (F3), déposez-la sur cette fenêtre "
      "ou passez-la en ligne de commande",
      "Adresse",
      "Résultat",
      "Raison",
      "Durée (ms)",
      "Cible de la redirection",
      "Tous ({})",
      "Filtrer par adresse, raison ou cible",
      "Copier les adresses",
      "Copier les lignes en texte",
      "Ouvrir l'adresse dans le navigateur",
      "Ouvrir le fichier de résultats",
      "Impossible d'ouvrir « {} »",
      "Paramètres",
      "Vérification",
      {"Vérification courtoise", "Les réglages conseillés pour les sites qui ne sont pas les vôtres"},
      {"Garder les connexions",
       "Les liens d'un même hôte réutilisent les connexions ouvertes, au plus une par emplacement"},
      "{} % · reste {}",
      "terminé en {}",
      "{} s",
      "{} min {} s",
      "{} h {} min",
  };
  return texts;
}

const AddedTexts& RussianAddedTexts() {
  static const AddedTexts texts{
      "Открыть папку результатов",
      "затрачено: {} с",
      ',',
      "Не удалось открыть папку «{}»",
      "Недавние списки",
      "Список для проверки: {}",
      "Список «{}» не найден; F2 по-прежнему проверяет {}",
      "Не файл списка: {}",
      "Профиля ещё нет: F2 проверяет список «{}», который ищется по пути {}",
      "Чтобы проверить другой список, укажите его в настройках (F3), перетащите его в это окно или "
      "передайте в командной строке",
      "Адрес",
      "Результат",
      "Причина",
      "Время (мс)",
      "Цель перенаправления",
      "Все ({})",
      "Фильтр по адресу, причине или цели",
      "Копировать адреса",
      "Копировать строки как текст",
      "Открыть адрес в браузере",
      "Открыть файл результатов",
      "Не удалось открыть «{}»",
      "Параметры",
      "Проверка",
      {"Вежливая проверка", "Рекомендуемый набор для чужих сайтов"},
      {"Держать соединения",
       "Ссылки одного хоста используют открытые соединения повторно, не больше одного на слот"},
      "{} % · осталось {}",
      "готово за {}",
      "{} с",
      "{} мин {} с",
      "{} ч {} мин",
  };
  return texts;
}

std::string FillIn(const std::string& text, const std::string& value) {
  const std::size_t at = text.find("{}");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

std::string FillIn(const std::string& text, std::initializer_list<std::string> values) {
  std::string filled;
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t at = text.find("{}", from);
    if (at == std::string::npos) break;
    filled += text.substr(from, at - from) + value;
    from = at + 2;
  }
  return filled + text.substr(from);
}

std::string MessageTexts::MessageText(int n) const {
  const Lines messages = LanguageSection(mCurrentLocalization, 1);
  if (n < 1 || static_cast<size_t>(n) > messages.size()) return {};
  return messages[static_cast<size_t>(n) - 1];
}

}  // namespace qm
