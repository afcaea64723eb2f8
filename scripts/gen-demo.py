#!/usr/bin/python3
"""Writes db/demo.sql: a municipal stage of the school olympiad for the demo database.

The output is deterministic (fixed seed, fixed bcrypt salts), so running the script again gives
the same file. Run it with Debian's /usr/bin/python3, whose crypt module makes bcrypt hashes:

    /usr/bin/python3 scripts/gen-demo.py > db/demo.sql
"""

import random
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt

SEED = 20262027
rng = random.Random(SEED)

BCRYPT_ALPHABET = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

ACTIVE_PERIOD = 2
EARLIER_PERIOD = 1
EXPERT_ROLE = 10
PARTICIPANT_ROLE = 4

# Demo passwords, also printed at the top of demo.sql.
EXPERT_PASSWORD = "Demo-2026!"
SECOND_EXPERT_PASSWORD = "Expert-2026!"
PUPIL_PASSWORD = "Pupil-2026!"


def bcrypt_hash(password):
    salt = "".join(rng.choice(BCRYPT_ALPHABET) for _ in range(22))
    # The last salt character only carries 2 bits: keep it canonical so the hash reads back equal.
    salt = salt[:21] + ".Oeu"[BCRYPT_ALPHABET.index(salt[21]) % 4]
    hashed = crypt.crypt(password, "$2a$10$" + salt)
    if not hashed or len(hashed) != 60 or not hashed.startswith("$2a$10$"):
        sys.exit("crypt() gave no $2a$10$ hash: run with Debian's /usr/bin/python3")
    if crypt.crypt(password, hashed) != hashed:
        sys.exit("bcrypt hash does not verify")
    return hashed


def sql_value(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return repr(value) if value != int(value) else str(int(value))
    text = str(value)
    # Keep every literal free of backslashes and semicolons: the file then loads the same way
    # whatever NO_BACKSLASH_ESCAPES says and through loaders that split statements at ';'.
    assert "\\" not in text and ";" not in text, text
    return "'" + text.replace("'", "''") + "'"


def insert(out, table, columns, rows, chunk=50):
    if not rows:
        return
    cols = ", ".join("`%s`" % c for c in columns)
    for start in range(0, len(rows), chunk):
        part = rows[start:start + chunk]
        out.append("INSERT INTO `%s` (%s) VALUES" % (table, cols))
        lines = ["  (" + ", ".join(sql_value(v) for v in row) + ")" for row in part]
        out.append(",\n".join(lines) + ";")
    out.append("")


# --- reference data ------------------------------------------------------------------------

AREAS = [
    (1, "Центральный район"),
    (2, "Заречный район"),
    (3, "Ленинский район"),
    (4, "Октябрьский район"),
    (5, "Приозерный муниципальный округ"),
    (6, "Сосновский муниципальный округ"),
]
AREA_WEIGHTS = {1: 28, 2: 24, 3: 14, 4: 14, 5: 10, 6: 10}
# The lyceums of the first two areas draw more pupils to their strong subjects, which also gives
# the two demo experts fuller score sheets.
AREA_FAVOURITES = {1: {"MAT": 2.0, "INF": 3.0, "FIZ": 2.5}, 2: {"IST": 2.0, "OBS": 2.0}}

DEGREES = [
    (1, "Без ученой степени"),
    (2, "Кандидат педагогических наук"),
    (3, "Кандидат физико-математических наук"),
    (4, "Кандидат филологических наук"),
    (5, "Кандидат исторических наук"),
    (6, "Кандидат химических наук"),
    (7, "Кандидат биологических наук"),
    (8, "Доктор педагогических наук"),
    (9, "Доктор физико-математических наук"),
]

# Subjects get ids in alphabetical order; olympiads are numbered differently on purpose, so a
# subject id taken for an olympiad id shows up in the demo at once.
SUBJECT_NAMES = sorted([
    "Английский язык", "Астрономия", "Биология", "География", "Информатика",
    "Искусство (МХК)", "История", "Китайский язык", "Литература", "Математика",
    "Немецкий язык", "Обществознание", "Основы безопасности и защиты Родины", "Право",
    "Русский язык", "Технология", "Физика", "Физическая культура", "Французский язык", "Химия",
    "Экология", "Экономика",
])
SUBJECTS = [(i + 1, name) for i, name in enumerate(SUBJECT_NAMES)]
SUBJECT_ID = {name: sid for sid, name in SUBJECTS}

# (olympiad name, subject, prefix, file stem, lowest class, maximum score, popularity)
OLYMPIADS = [
    ("Математика", "Математика", "MAT", "mat", 5, 35, 14),
    ("Русский язык", "Русский язык", "RUS", "rus", 5, 70, 12),
    ("Информатика", "Информатика", "INF", "inf", 5, 400, 9),
    ("Физика", "Физика", "FIZ", "fiz", 7, 50, 7),
    ("Химия", "Химия", "HIM", "him", 8, 100, 5),
    ("Биология", "Биология", "BIO", "bio", 5, 100, 7),
    ("История", "История", "IST", "ist", 5, 100, 8),
    ("Обществознание", "Обществознание", "OBS", "obsh", 6, 100, 9),
    ("Английский язык", "Английский язык", "ANG", "angl", 5, 100, 10),
    ("Литература", "Литература", "LIT", "lit", 5, 100, 6),
    ("География", "География", "GEO", "geo", 5, 100, 5),
    ("Экология", "Экология", "ECO", "eko", 7, 100, 3),
    ("Право", "Право", "PRA", "pravo", 9, 100, 4),
    ("Экономика", "Экономика", "EKN", "ekon", 7, 100, 3),
    ("Немецкий язык", "Немецкий язык", "NEM", "nem", 5, 100, 2),
    ("Физическая культура", "Физическая культура", "FK", "fk", 5, 100, 6),
    ("Технология", "Технология", "TEH", "teh", 5, 100, 4),
    ("Основы безопасности и защиты Родины", "Основы безопасности и защиты Родины", "OBZR", "obzr",
     5, 100, 4),
    ("Астрономия", "Астрономия", "AST", "astr", 7, 50, 2),
    ("Искусство (МХК)", "Искусство (МХК)", "MHK", "mhk", 7, 100, 3),
]
# Olympiads for the 4th grade: the workstation never lists them.
ELEMENTARY = [
    ("Математика (4 класс)", "Математика", "MAT4", "mat4"),
    ("Русский язык (4 класс)", "Русский язык", "RUS4", "rus4"),
]
EDU_ID = {o[2]: i + 1 for i, o in enumerate(OLYMPIADS)}
for i, e in enumerate(ELEMENTARY):
    EDU_ID[e[2]] = len(OLYMPIADS) + i + 1

# Marking of physics is closed to the municipal experts in the demo.
CLOSED_OLYMPIAD = "FIZ"

# Regulated groups: (classes, gender, ovz, isActive). Olympiads not named get DEFAULT_GROUPS.
ALL_SENIOR = [5, 6, 7, 8, 9, 10, 11]
DEFAULT_GROUPS = [([5, 6], -1, -1, 1), ([7, 8], -1, -1, 1), ([9], -1, -1, 1),
                  ([10, 11], -1, -1, 1)]
GROUPS = {
    "MAT": [(ALL_SENIOR, -1, -1, 0), ([5, 6], -1, -1, 1), ([7], -1, -1, 1), ([8], -1, -1, 1),
            ([9], -1, -1, 1), ([10], -1, -1, 1), ([11], -1, -1, 1)],
    "INF": [([9], -1, -1, 0), ([10], -1, -1, 0), ([11], -1, -1, 0), ([5, 6, 7, 8], -1, -1, 1),
            ([9, 10, 11], -1, -1, 1)],
    "FIZ": [([7], -1, -1, 1), ([8], -1, -1, 1), ([9], -1, -1, 1), ([10], -1, -1, 1),
            ([11], -1, -1, 1)],
    "HIM": [([8], -1, -1, 1), ([9], -1, -1, 1), ([10], -1, -1, 1), ([11], -1, -1, 1)],
    "RUS": [([5, 6], -1, -1, 1), ([7, 8], -1, -1, 1), ([9, 10, 11], -1, 1, 1),
            ([9, 10, 11], -1, 0, 1)],
    "IST": [(ALL_SENIOR, -1, -1, 0), ([5, 6], -1, -1, 1), ([7, 8], -1, -1, 1),
            ([9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    "OBS": [([6], -1, -1, 1), ([7, 8], -1, -1, 1), ([9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    "PRA": [([9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    "FK": [([5, 6], -1, -1, 1), ([7, 8], 1, -1, 1), ([7, 8], 0, -1, 1), ([9, 10, 11], 1, -1, 1),
           ([9, 10, 11], 0, -1, 1), ([7, 8, 9, 10, 11], -1, 1, 1)],
    "TEH": [([5, 6, 7], -1, -1, 1), ([8, 9], 1, -1, 1), ([8, 9], 0, -1, 1),
            ([10, 11], 1, -1, 1), ([10, 11], 0, -1, 1)],
    "ECO": [([7, 8], -1, -1, 1), ([9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    "EKN": [([7, 8, 9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    # Astronomy has no active group this year: the score sheet keeps its filters as they stand.
    "AST": [([7, 8], -1, -1, 0), ([9, 10, 11], -1, -1, 0)],
    "MHK": [([7, 8], -1, -1, 1), ([9], -1, -1, 1), ([10, 11], -1, -1, 1)],
    "MAT4": [([4], -1, -1, 1)],
    "RUS4": [([4], -1, -1, 1)],
}

# --- people --------------------------------------------------------------------------------

SURNAMES = """Иванов Смирнов Кузнецов Попов Васильев Петров Соколов Михайлов Новиков Федоров
Морозов Волков Алексеев Лебедев Семенов Егоров Павлов Козлов Степанов Николаев Орлов Андреев
Макаров Никитин Захаров Зайцев Соловьев Борисов Яковлев Григорьев Романов Воробьев Сергеев
Кузьмин Фролов Александров Дмитриев Королев Гусев Киселев Ильин Максимов Поляков Сорокин
Виноградов Ковалев Белов Медведев Антонов Тарасов Жуков Баранов Филиппов Комаров Давыдов
Беляев Герасимов Богданов Осипов Сидоров Матвеев Титов Марков Миронов Крылов Куликов Карпов
Власов Мельников Денисов Гаврилов Тихонов Казаков Афанасьев Данилов Савельев Тимофеев Фомин
Чернов Абрамов Мартынов Ефимов Федотов Щербаков Назаров Калинин Исаев Быков Маслов Родионов
Коновалов Лазарев Воронин Климов Филатов Пономарев Голубев Кудрявцев Прохоров Наумов Потапов
Журавлев Овчинников Трофимов Леонов Соболев Ермаков Колесников Гончаров Емельянов Никифоров
Грачев Котов Гришин Ефремов Архипов Громов Кириллов Малышев Панов Моисеев Румянцев Акимов
Кондратьев Бирюков Горбунов Анисимов Еремин Тихомиров Галкин Лукьянов Михеев Скворцов Юдин
Белоусов Нестеров Симонов Прокофьев Харитонов Князев Цветков Левин Митрофанов Воронов Аксенов
Мальцев Логинов Горшков Савин Краснов Майоров Демидов Елисеев Рыбаков Сафонов Плотников Демин
Хохлов Жданов Блинов Шубин Носков Лапин Покровский Успенский Вишневский Шевченко Ткаченко
Бондаренко Коваленко Черных Седых""".split()

MALE_NAMES = """Александр Максим Иван Артём Дмитрий Никита Михаил Даниил Егор Андрей Кирилл Илья
Матвей Тимофей Роман Владимир Ярослав Фёдор Георгий Константин Лев Марк Глеб Степан Алексей
Сергей Павел Николай Денис Арсений Богдан Савелий Всеволод""".split()

FEMALE_NAMES = """Анна Мария Елизавета Анастасия Виктория Полина Алиса Дарья Екатерина Софья
Варвара Ксения Александра Вероника Арина Ульяна Василиса Милана Ева Валерия Таисия Алёна Марина
Ольга Юлия Кристина Есения Злата Диана""".split()

PATRONYMICS = [
    ("Александрович", "Александровна"), ("Сергеевич", "Сергеевна"), ("Андреевич", "Андреевна"),
    ("Дмитриевич", "Дмитриевна"), ("Алексеевич", "Алексеевна"), ("Владимирович", "Владимировна"),
    ("Игоревич", "Игоревна"), ("Олегович", "Олеговна"), ("Николаевич", "Николаевна"),
    ("Евгеньевич", "Евгеньевна"), ("Викторович", "Викторовна"), ("Михайлович", "Михайловна"),
    ("Павлович", "Павловна"), ("Иванович", "Ивановна"), ("Юрьевич", "Юрьевна"),
    ("Романович", "Романовна"), ("Максимович", "Максимовна"), ("Денисович", "Денисовна"),
    ("Вадимович", "Вадимовна"), ("Антонович", "Антоновна"), ("Константинович", "Константиновна"),
    ("Ильич", "Ильинична"), ("Петрович", "Петровна"), ("Анатольевич", "Анатольевна"),
]


def female_surname(surname):
    if surname.endswith("ский"):
        return surname[:-2] + "ая"
    if surname.endswith(("ов", "ев", "ёв", "ин", "ын")):
        return surname + "а"
    return surname


def full_name(male):
    surname = rng.choice(SURNAMES)
    if male:
        return surname, rng.choice(MALE_NAMES), rng.choice(PATRONYMICS)[0]
    return female_surname(surname), rng.choice(FEMALE_NAMES), rng.choice(PATRONYMICS)[1]


def phone():
    return "+7 (9%02d) %03d-%02d-%02d" % (rng.randint(0, 99), rng.randint(0, 999),
                                           rng.randint(0, 99), rng.randint(0, 99))


def score(maximum):
    """A believable mark: mostly whole points, sometimes with a half point."""
    value = max(1.0, round(maximum * rng.betavariate(2.2, 2.8)))
    if value < maximum and rng.random() < 0.3:
        value += 0.5
    return float(value)


# --- the file ------------------------------------------------------------------------------

def main():
    out = []
    out.append("""-- Demo data: the municipal stage of the All-Russian School Olympiad (ВСОШ) in a made-up
-- region, school year 2026/2027. Load it after db/schema.sql into an empty database.
-- Generated by scripts/gen-demo.py (fixed seed): change the script, not this file.
--
-- Demo accounts (login / password):
--   expert, Центральный район:              ivanova.ev@demo-mo.ru   / %s
--   expert, Заречный район:                 petrov.sa@demo-mo.ru    / %s
--   blocked expert (isActive 0):            sokolova.mi@demo-mo.ru  / %s
--   participants (role 4, cannot sign in):  pupil.NNN@demo-mo.ru    / %s
""" % (EXPERT_PASSWORD, SECOND_EXPERT_PASSWORD, EXPERT_PASSWORD, PUPIL_PASSWORD))
    out.append("SET NAMES utf8mb4;")
    out.append("")

    insert(out, "vex_areas", ["id", "name"], AREAS)
    insert(out, "vex_academicdegree", ["id", "fullName"], DEGREES)
    insert(out, "vex_subjects", ["id", "name"], SUBJECTS)
    insert(out, "vex_periods", ["id", "name", "active"],
           [(EARLIER_PERIOD, "2025/2026", 0), (ACTIVE_PERIOD, "2026/2027", 1)])

    edu_rows = []
    for name, subject, prefix, _stem, _low, _max, _pop in OLYMPIADS:
        edu_rows.append((EDU_ID[prefix], name, 0, SUBJECT_ID[subject], prefix))
    for name, subject, prefix, _stem in ELEMENTARY:
        edu_rows.append((EDU_ID[prefix], name, 1, SUBJECT_ID[subject], prefix))
    insert(out, "vex_educationallist", ["id", "nameEdu", "ElementarySchool", "SubjectsID",
                                        "PrefixEncrypt"], edu_rows)

    group_rows = []
    for prefix in list(EDU_ID):
        for classes, gender, ovz, active in GROUPS.get(prefix, DEFAULT_GROUPS):
            flags = [1 if n in classes else 0 for n in range(1, 12)]
            group_rows.append([len(group_rows) + 1, EDU_ID[prefix], active] + flags +
                              [gender, ovz])
    insert(out, "vex_summingup", ["id", "EduID", "isActive"] +
           ["class%d" % n for n in range(1, 12)] + ["gender", "ovz"], group_rows)

    insert(out, "vex_permission", ["id", "educationlListID", "levelMunicipal"],
           [(i + 1, EDU_ID[p], 0 if p == CLOSED_OLYMPIAD else 1)
            for i, p in enumerate(EDU_ID)])

    # Experts.
    expert_hash = bcrypt_hash(EXPERT_PASSWORD)
    second_hash = bcrypt_hash(SECOND_EXPERT_PASSWORD)
    blocked_hash = bcrypt_hash(EXPERT_PASSWORD)
    pupil_hash = bcrypt_hash(PUPIL_PASSWORD)
    users = [
        (1, "ivanova.ev@demo-mo.ru", expert_hash, "Иванова", "Елена", "Викторовна",
         "+7 (912) 345-67-80", 1, EXPERT_ROLE, 1),
        (2, "petrov.sa@demo-mo.ru", second_hash, "Петров", "Сергей", "Александрович",
         "+7 (922) 618-04-33", 2, EXPERT_ROLE, 1),
        (3, "sokolova.mi@demo-mo.ru", blocked_hash, "Соколова", "Марина", "Игоревна",
         "+7 (950) 271-19-62", 1, EXPERT_ROLE, 0),
    ]
    education = [
        (1, 1, SUBJECT_ID["Математика"], ACTIVE_PERIOD),
        (2, 1, SUBJECT_ID["Информатика"], ACTIVE_PERIOD),
        (3, 1, SUBJECT_ID["Физика"], ACTIVE_PERIOD),
        (9, 1, SUBJECT_ID["Физическая культура"], ACTIVE_PERIOD),
        (4, 2, SUBJECT_ID["История"], ACTIVE_PERIOD),
        (5, 2, SUBJECT_ID["Обществознание"], ACTIVE_PERIOD),
        (6, 2, SUBJECT_ID["Право"], EARLIER_PERIOD),
        (7, 3, SUBJECT_ID["Русский язык"], EARLIER_PERIOD),
        (8, 3, SUBJECT_ID["Литература"], EARLIER_PERIOD),
    ]

    # Participants and their applications.
    users4add = []
    applications = []
    areas = [a for a, _ in AREAS]
    weights = [AREA_WEIGHTS[a] for a in areas]
    next_user = 101
    for _ in range(300):
        uid = next_user
        next_user += 1
        male = rng.random() < 0.5
        surname, first, patronymic = full_name(male)
        area = rng.choices(areas, weights)[0]
        active = 0 if rng.random() < 0.03 else 1
        users.append((uid, "pupil.%d@demo-mo.ru" % uid, pupil_hash, surname, first, patronymic,
                      phone() if rng.random() < 0.6 else None, area, PARTICIPANT_ROLE, active))
        ovz = 1 if rng.random() < 0.05 else 0
        users4add.append((len(users4add) + 1, uid, 1 if male else 0, ovz))

        grade = rng.randint(5, 11)
        eligible = [o for o in OLYMPIADS if o[4] <= grade]
        count = rng.choices([1, 2, 3], [50, 35, 15])[0]
        chosen = []
        while len(chosen) < count:
            favourites = AREA_FAVOURITES.get(area, {})
            pick = rng.choices(eligible, [o[6] * favourites.get(o[2], 1) for o in eligible])[0]
            if pick not in chosen:
                chosen.append(pick)
        for olympiad in chosen:
            prefix, maximum = olympiad[2], olympiad[5]
            draw = rng.random()
            level = 2 if draw < 0.82 else 1 if draw < 0.92 else (3 if grade >= 9 else 2)
            if level == 2:
                result = score(maximum) if rng.random() < 0.55 else 0.0
            elif level == 1:
                result = score(maximum)
            else:
                result = 0.0
            applications.append([uid, EDU_ID[prefix], ACTIVE_PERIOD, level, grade, result])
            # Last year's municipal stage, all marked.
            if grade - 1 >= olympiad[4] and rng.random() < 0.25:
                applications.append([uid, EDU_ID[prefix], EARLIER_PERIOD, 2, grade - 1,
                                     score(maximum)])

    # Late registrations of the first expert's area got four-digit ids, so their codes sort as
    # text among the others (MAT_1003 before MAT_105).
    for uid in range(1001, 1013):
        male = uid % 2 == 0
        surname, first, patronymic = full_name(male)
        users.append((uid, "pupil.%d@demo-mo.ru" % uid, pupil_hash, surname, first, patronymic,
                      None, 1, PARTICIPANT_ROLE, 1))
        users4add.append((len(users4add) + 1, uid, 1 if male else 0, 1 if uid == 1005 else 0))
        grade = (7, 9, 10, 11)[uid % 4]
        for prefix in ("MAT", "FK") if uid % 3 else ("MAT",):
            maximum = next(o[5] for o in OLYMPIADS if o[2] == prefix)
            result = score(maximum) if uid % 2 else 0.0
            applications.append([uid, EDU_ID[prefix], ACTIVE_PERIOD, 2, grade, result])
    applications = [[i + 1] + a for i, a in enumerate(applications)]

    insert(out, "vex_users", ["id", "email", "password", "surname", "name", "patronymic", "phone",
                              "areaID", "roleID", "isActive"], users)
    insert(out, "vex_users4add", ["id", "usersID", "gender", "ovz"], users4add)
    insert(out, "vex_users5add", [
        "id", "users_id", "areasID", "cyti", "street", "home", "office", "areasReg", "cityReg",
        "streetReg", "homeReg", "officeReg", "recipientsAccount", "nameOfBank", "KORscore", "BIK",
        "KPP", "INNbank", "snils", "inn", "document", "seriesDoc", "numberDoc", "dateOfIssueDoc",
        "IssuedByWhomDoc", "placeOfWork", "postOfWork", "academicDegreeID"], [(
            1, 1, 1, "г. Новоречинск", "ул. Садовая", "12", "45", "Центральный район",
            "г. Новоречинск", "ул. Садовая", "12", "45", "40817 810 9 0000 0012345",
            "ПАО «Демобанк», г. Новоречинск", "30101 810 0 0000 0000999", "049999999",
            "490101001", "4900000001", "123-456-789 64", "490100123456",
            "Паспорт гражданина Российской Федерации", "49 15", "612345", "2015-06-18",
            "Отделом УФМС России по Новоречинской области в Центральном районе",
            "МБОУ «Лицей № 2» г. Новоречинска", "Учитель математики и информатики", 2)])
    insert(out, "vex_userseducation", ["id", "usersID", "educationListID", "periodsID"], education)
    insert(out, "vex_application", ["id", "userID", "educationlListID", "periodID",
                                    "levelolimpID", "classStudy", "result"], applications)

    # Materials.
    methodology = []
    years = {ACTIVE_PERIOD: "2026", EARLIER_PERIOD: "2025"}
    for period, prefixes in ((EARLIER_PERIOD, ["MAT", "RUS", "IST"]),
                             (ACTIVE_PERIOD, ["MAT", "RUS", "INF", "FIZ", "HIM", "BIO", "IST",
                                              "OBS", "ANG"])):
        for prefix in prefixes:
            stem = next(o[3] for o in OLYMPIADS if o[2] == prefix)
            groups = [g for g in GROUPS.get(prefix, DEFAULT_GROUPS) if g[3] == 1]
            for classes, _g, _o, _a in groups[:3]:
                span = "%d" % classes[0] if len(classes) == 1 else "%d-%d" % (classes[0],
                                                                              classes[-1])
                label = "класс" if len(classes) == 1 else "классы"
                methodology.append((period, EDU_ID[prefix],
                                    "Задания муниципального этапа, %s %s" % (
                                        span.replace("-", "–"), label),
                                    "%s_%s_zadaniya_%s.pdf" % (stem, years[period], span)))
            methodology.append((period, EDU_ID[prefix],
                                "Критерии оценивания и решения заданий",
                                "%s_%s_kriterii.pdf" % (stem, years[period])))
    methodology.append((ACTIVE_PERIOD, EDU_ID["MAT4"],
                        "Задания олимпиады для 4 классов с ответами", "mat4_2026_zadaniya.pdf"))
    methodology.append((ACTIVE_PERIOD, EDU_ID["MAT"],
                        "Требования к проведению муниципального этапа по математике",
                        "trebovaniya/mat_2026_trebovaniya.docx"))
    insert(out, "vex_methodology", ["id", "educationlListID", "periodID", "comment", "bodyFile"],
           [(i + 1,) + (m[1], m[0], m[2], m[3]) for i, m in enumerate(methodology)])

    # Menu permissions: rows with permission 1 change nothing; role 4's row does not concern
    # the experts.
    insert(out, "vex_permissionuser", ["id", "roleID", "MenuItem", "permission"], [
        (1, EXPERT_ROLE, "N33", 1), (2, EXPERT_ROLE, "N143", 1), (3, EXPERT_ROLE, "N27", 1),
        (4, EXPERT_ROLE, "N11", 1), (5, PARTICIPANT_ROLE, "N33", 0)])

    heading = "Уважаемые эксперты муниципального этапа!"
    paragraphs = [
        "Внесите результаты проверки олимпиадных работ муниципального этапа ВсОШ 2026/2027 "
        "учебного года в АИС не позднее трех рабочих дней после проведения олимпиады по "
        "соответствующему предмету. После этого срока редактирование баллов будет закрыто "
        "администратором.",
        "Когда все работы проверены, сформируйте протокол проверки (меню «Экспертная оценка» — "
        "«Выставление баллов, формирование протокола» — «Экспорт»), распечатайте его, "
        "подпишите у членов жюри и передайте в муниципальный орган управления образованием.",
    ]
    rtf = ("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}"
           "{\\colortbl ;\\red192\\green0\\blue0;}\r\n"
           "\\pard\\qc\\cf1\\b\\f0\\fs28 " + rtf_text(heading) + "\\par\r\n"
           "\\pard\\qj\\cf0\\b0\\fs20\\sb120 " + rtf_text(paragraphs[0]) + "\\par\r\n"
           "\\pard\\qj\\sb120 " + rtf_text(paragraphs[1]) + "\\par\r\n}")
    assert all(ord(c) < 128 for c in rtf)
    out.append("-- The announcement for experts, an RTF document written as a hex literal since it holds")
    out.append("-- backslashes and semicolons. Its text:")
    for line in [heading] + paragraphs:
        out.append("--   " + line.replace(";", ","))
    out.append("INSERT INTO `vex_advertisement1` (`id`, `roleID`, `isActive`, `BodyAdv`, "
               "`ColorCanvas`) VALUES")
    hexed = rtf.encode("ascii").hex().upper()
    pieces = ",\n    ".join("X'%s'" % hexed[i:i + 88] for i in range(0, len(hexed), 88))
    out.append("  (1, %d, 1, CONVERT(CONCAT(\n    %s) USING utf8mb4), 15794175);" % (EXPERT_ROLE,
                                                                                pieces))
    out.append("")

    insert(out, "vex_updatearm", ["id", "roleID", "Version"],
           [(1, EXPERT_ROLE, "v3.0.0 build 2")])

    if "--kits" in sys.argv[1:]:
        sys.stdout.write(kits_sql(group_rows, applications))
    else:
        sys.stdout.write("\n".join(out))


# Task kits of the region, by olympiad: the maxima of the tasks and their short titles. Every
# active group of these olympiads gets its olympiad's kit.
KITS = {
    "MAT": ([7, 7, 7, 7, 7], ["Алгебра", "Геометрия", "Комбинаторика", "Логика", "Теория чисел"]),
    "INF": ([100, 100, 100, 100], ["Строки", "Графы", "Динамика", "Геометрия"]),
}


def split_marks(total, maxima, krng):
    """Marks for the tasks `maxima` that add up to `total`, in half points."""
    units = int(round(total * 2))
    caps = [m * 2 for m in maxima]
    marks = [0] * len(maxima)
    while units > 0:
        open_tasks = [i for i, c in enumerate(caps) if marks[i] < c]
        i = krng.choice(open_tasks)
        step = min(units, caps[i] - marks[i], krng.randint(1, max(1, caps[i] // 3)))
        marks[i] += step
        units -= step
    return [m / 2 for m in marks]


def kits_sql(group_rows, applications):
    """db/demo-kits.sql: the kits and the marks of the works they cover, loaded after guard.sql
    (the kits are the server's, guard_set_kit sets them)."""
    krng = random.Random(SEED + 36)
    prefix_of = {eid: p for p, eid in EDU_ID.items()}
    out = ["""-- Demo data: the task kits of the region and the marks of the works they cover, loaded after
-- db/guard.sql (which holds the kits' tables). Generated by scripts/gen-demo.py --kits (fixed
-- seed): change the script, not this file. Each work's marks add up to its result in demo.sql;
-- some marked works still miss the mark of their last task.
SET NAMES utf8mb4;
-- Without their triggers: the stale marks of an earlier load would rewrite the new results.
TRUNCATE TABLE `vex_task_mark`;
TRUNCATE TABLE `vex_task_kit`;"""]
    kit_of_class = {}
    for row in group_rows:
        gid, eid, active = row[0], row[1], row[2]
        prefix = prefix_of[eid]
        if prefix not in KITS or not active:
            continue
        maxima, titles = KITS[prefix]
        out.append("CALL guard_set_kit(%d, '%s', '%s');" % (
            gid, ",".join(str(m) for m in maxima), "|".join(titles)))
        for n in range(1, 12):
            if row[2 + n]:
                kit_of_class[(eid, n)] = maxima
    marks = []
    for app in applications:
        aid, _uid, eid, period, level, grade, result = app
        maxima = kit_of_class.get((eid, grade))
        if maxima is None or period != ACTIVE_PERIOD or level != 2 or result <= 0:
            continue
        tasks = maxima
        if krng.random() < 0.2 and result <= sum(maxima[:-1]):
            tasks = maxima[:-1]
        for task, mark in enumerate(split_marks(result, tasks, krng), start=1):
            marks.append((aid, task, mark))
    rows = []
    insert(rows, "vex_task_mark", ["applicationID", "taskNo", "mark"], marks)
    out.extend(rows)
    out.append("-- The marks above were loaded by the region, not marked by anyone: no history.")
    out.append("DELETE FROM `vex_score_history`;")
    return "\n".join(out) + "\n"


def rtf_text(text):
    """Plain text as RTF in code page 1251: \\'hh escapes for everything beyond ASCII."""
    parts = []
    for ch in text:
        if ch in "\\{}":
            parts.append("\\" + ch)
        elif ord(ch) < 128:
            parts.append(ch)
        else:
            parts.append("\\'%02x" % ch.encode("cp1251")[0])
    return "".join(parts)


if __name__ == "__main__":
    main()
