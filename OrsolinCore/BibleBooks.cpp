/*
 * Builds one in-memory table of Bible book names and hands the same read-only instance to every
 * caller. The lookup path has three steps: a language code selects a BookTable, the book number
 * minus one selects a row, and the row holds the accepted spellings with the full name first.
 * Nothing in the data repeats the book number as a value, so the order of the rows is what ties a
 * name to its book, and the same position means the same book in all seven languages. A
 * function-local static owns the table, and callers get a reference to it.
 */
#include "OrsolinCore/BibleBooks.h"

namespace orsolin::BibleBooks {

namespace {

// Each book: its number (position + 1) in the trailing comment, then its names
// in table order: the full name, the abbreviation with a full stop, the short
// abbreviation, and for Psalms the singular form.
std::map<std::string, BookTable, std::less<>> makeNames() {
  // Row order is data here. Removing the row for Ruth (8) from one language would move 1 Samuel to
  // index 7, so it would become book 8, and every later book would shift too. The compiler can't
  // notice, because the vectors take their size from the rows and the trailing numbers are just
  // comments. Abbreviations have meaning only within a language: "Re" is book 66 under "E" but
  // book 7 under "O", and "Pr" is 20 under "E" but 21 under "X". Accents count as well: under "T",
  // "Jó" is 18 and "Jo" is 43.
  return {
      // English
      {"E",
       {
           {"Genesis", "Gen.", "Ge"},                  // 1
           {"Exodus", "Ex.", "Ex"},                    // 2
           {"Leviticus", "Lev.", "Le"},                // 3
           {"Numbers", "Num.", "Nu"},                  // 4
           {"Deuteronomy", "Deut.", "De"},             // 5
           {"Joshua", "Josh.", "Jos"},                 // 6
           {"Judges", "Judg.", "Jg"},                  // 7
           {"Ruth", "Ru"},                             // 8
           {"1 Samuel", "1 Sam.", "1Sa"},              // 9
           {"2 Samuel", "2 Sam.", "2Sa"},              // 10
           {"1 Kings", "1 Ki.", "1Ki"},                // 11
           {"2 Kings", "2 Ki.", "2Ki"},                // 12
           {"1 Chronicles", "1 Chron.", "1Ch"},        // 13
           {"2 Chronicles", "2 Chron.", "2Ch"},        // 14
           {"Ezra", "Ezr"},                            // 15
           {"Nehemiah", "Neh.", "Ne"},                 // 16
           {"Esther", "Es"},                           // 17
           {"Job"},                                    // 18
           {"Psalms", "Ps.", "Ps", "Psalm"},           // 19
           {"Proverbs", "Prov.", "Pr"},                // 20
           {"Ecclesiastes", "Eccl.", "Ec"},            // 21
           {"Song of Solomon", "Song of Sol.", "Ca"},  // 22
           {"Isaiah", "Isa.", "Isa"},                  // 23
           {"Jeremiah", "Jer.", "Jer"},                // 24
           {"Lamentations", "Lam.", "La"},             // 25
           {"Ezekiel", "Ezek.", "Eze"},                // 26
           {"Daniel", "Dan.", "Da"},                   // 27
           {"Hosea", "Hos.", "Ho"},                    // 28
           {"Joel", "Joe"},                            // 29
           {"Amos", "Am"},                             // 30
           {"Obadiah", "Obad.", "Ob"},                 // 31
           {"Jonah", "Jon"},                           // 32
           {"Micah", "Mic.", "Mic"},                   // 33
           {"Nahum", "Nah.", "Na"},                    // 34
           {"Habakkuk", "Hab.", "Hab"},                // 35
           {"Zephaniah", "Zeph.", "Zep"},              // 36
           {"Haggai", "Hag.", "Hag"},                  // 37
           {"Zechariah", "Zech.", "Zec"},              // 38
           {"Malachi", "Mal.", "Mal"},                 // 39
           {"Matthew", "Matt.", "Mt"},                 // 40
           {"Mark", "Mr"},                             // 41
           {"Luke", "Lu"},                             // 42
           {"John", "Joh"},                            // 43
           {"Acts", "Ac"},                             // 44
           {"Romans", "Rom.", "Ro"},                   // 45
           {"1 Corinthians", "1 Cor.", "1Co"},         // 46
           {"2 Corinthians", "2 Cor.", "2Co"},         // 47
           {"Galatians", "Gal.", "Ga"},                // 48
           {"Ephesians", "Eph.", "Eph"},               // 49
           {"Philippians", "Phil.", "Php"},            // 50
           {"Colossians", "Col.", "Col"},              // 51
           {"1 Thessalonians", "1 Thess.", "1Th"},     // 52
           {"2 Thessalonians", "2 Thess.", "2Th"},     // 53
           {"1 Timothy", "1 Tim.", "1Ti"},             // 54
           {"2 Timothy", "2 Tim.", "2Ti"},             // 55
           {"Titus", "Tit"},                           // 56
           {"Philemon", "Philem.", "Phm"},             // 57
           {"Hebrews", "Heb.", "Heb"},                 // 58
           {"James", "Jas.", "Jas"},                   // 59
           {"1 Peter", "1 Pet.", "1Pe"},               // 60
           {"2 Peter", "2 Pet.", "2Pe"},               // 61
           {"1 John", "1Jo"},                          // 62
           {"2 John", "2Jo"},                          // 63
           {"3 John", "3Jo"},                          // 64
           {"Jude"},                                   // 65
           {"Revelation", "Rev.", "Re"},               // 66
       }},
      // German
      {"X",
       {
           {"1. Mose", "1. Mo.", "1Mo"},              // 1
           {"2. Mose", "2. Mo.", "2Mo"},              // 2
           {"3. Mose", "3. Mo.", "3Mo"},              // 3
           {"4. Mose", "4. Mo.", "4Mo"},              // 4
           {"5. Mose", "5. Mo.", "5Mo"},              // 5
           {"Josua", "Jos.", "Jos"},                  // 6
           {"Richter", "Ri.", "Ri"},                  // 7
           {"Ruth", "Ru"},                            // 8
           {"1. Samuel", "1. Sam.", "1Sa"},           // 9
           {"2. Samuel", "2. Sam.", "2Sa"},           // 10
           {"1. Könige", "1. Kö.", "1Kö"},            // 11
           {"2. Könige", "2. Kö.", "2Kö"},            // 12
           {"1. Chronika", "1. Chr.", "1Ch"},         // 13
           {"2. Chronika", "2. Chr.", "2Ch"},         // 14
           {"Esra", "Esr"},                           // 15
           {"Nehemia", "Neh.", "Ne"},                 // 16
           {"Esther", "Esth.", "Est"},                // 17
           {"Hiob", "Hi"},                            // 18
           {"Psalmen", "Ps.", "Ps", "Psalm"},         // 19
           {"Sprüche", "Spr.", "Spr"},                // 20
           {"Prediger", "Pred.", "Pr"},               // 21
           {"Hohes Lied", "Hoh.", "Hoh"},             // 22
           {"Jesaja", "Jes.", "Jes"},                 // 23
           {"Jeremia", "Jer.", "Jer"},                // 24
           {"Klagelieder", "Klag.", "Klg"},           // 25
           {"Hesekiel", "Hes.", "Hes"},               // 26
           {"Daniel", "Dan.", "Da"},                  // 27
           {"Hosea", "Hos.", "Hos"},                  // 28
           {"Joel"},                                  // 29
           {"Amos", "Am.", "Am"},                     // 30
           {"Obadja", "Ob.", "Ob"},                   // 31
           {"Jona", "Jon"},                           // 32
           {"Micha", "Mi.", "Mi"},                    // 33
           {"Nahum", "Nah.", "Nah"},                  // 34
           {"Habakuk", "Hab.", "Hab"},                // 35
           {"Zephanja", "Zeph.", "Ze"},               // 36
           {"Haggai", "Hag.", "Hag"},                 // 37
           {"Sacharja", "Sach.", "Sach"},             // 38
           {"Maleachi", "Mal.", "Mal"},               // 39
           {"Matthäus", "Mat.", "Mat"},               // 40
           {"Markus", "Mar.", "Mar"},                 // 41
           {"Lukas", "Luk.", "Luk"},                  // 42
           {"Johannes", "Joh.", "Joh"},               // 43
           {"Apostelgeschichte", "Apg.", "Apg"},      // 44
           {"Römer", "Röm.", "Rö"},                   // 45
           {"1. Korinther", "1. Kor.", "1Ko"},        // 46
           {"2. Korinther", "2. Kor.", "2Ko"},        // 47
           {"Galater", "Gal.", "Gal"},                // 48
           {"Epheser", "Eph.", "Eph"},                // 49
           {"Philipper", "Phil.", "Php"},             // 50
           {"Kolosser", "Kol.", "Kol"},               // 51
           {"1. Thessalonicher", "1. Thes.", "1Th"},  // 52
           {"2. Thessalonicher", "2. Thes.", "2Th"},  // 53
           {"1. Timotheus", "1. Tim.", "1Ti"},        // 54
           {"2. Timotheus", "2. Tim.", "2Ti"},        // 55
           {"Titus", "Tit.", "Tit"},                  // 56
           {"Philemon", "Philem.", "Phm"},            // 57
           {"Hebräer", "Heb.", "Heb"},                // 58
           {"Jakobus", "Jak.", "Jak"},                // 59
           {"1. Petrus", "1. Pet.", "1Pe"},           // 60
           {"2. Petrus", "2. Pet.", "2Pe"},           // 61
           {"1. Johannes", "1. Joh.", "1Jo"},         // 62
           {"2. Johannes", "2. Joh.", "2Jo"},         // 63
           {"3. Johannes", "3. Joh.", "3Jo"},         // 64
           {"Judas", "Jud.", "Jud"},                  // 65
           {"Offenbarung", "Offb.", "Off"},           // 66
       }},
      // French
      {"F",
       {
           {"Genèse", "Gen.", "Gn"},                   // 1
           {"Exode", "Ex.", "Ex"},                     // 2
           {"Lévitique", "Lév.", "Lv"},                // 3
           {"Nombres", "Nomb.", "Nb"},                 // 4
           {"Deutéronome", "Deut.", "Dt"},             // 5
           {"Josué", "Jos.", "Jos"},                   // 6
           {"Juges", "Jg"},                            // 7
           {"Ruth", "Ru"},                             // 8
           {"1 Samuel", "1 Sam.", "1S"},               // 9
           {"2 Samuel", "2 Sam.", "2S"},               // 10
           {"1 Rois", "1R"},                           // 11
           {"2 Rois", "2R"},                           // 12
           {"1 Chroniques", "1 Chron.", "1Ch"},        // 13
           {"2 Chroniques", "2 Chron.", "2Ch"},        // 14
           {"Esdras", "Esd.", "Esd"},                  // 15
           {"Néhémie", "Néh.", "Né"},                  // 16
           {"Esther", "Est.", "Est"},                  // 17
           {"Job", "Jb"},                              // 18
           {"Psaumes", "Ps.", "Ps", "Psaume"},         // 19
           {"Proverbes", "Prov.", "Pr"},               // 20
           {"Ecclésiaste", "Eccl.", "Ec"},             // 21
           {"Chant de Salomon", "Chant de S.", "Ct"},  // 22
           {"Isaïe", "Is.", "Is"},                     // 23
           {"Jérémie", "Jér.", "Jr"},                  // 24
           {"Lamentations", "Lam.", "Lm"},             // 25
           {"Ézéchiel", "Ézéch.", "Éz"},               // 26
           {"Daniel", "Dan.", "Dn"},                   // 27
           {"Osée", "Os"},                             // 28
           {"Joël", "Jl"},                             // 29
           {"Amos", "Am"},                             // 30
           {"Abdias", "Abd.", "Ab"},                   // 31
           {"Jonas", "Jon.", "Jon"},                   // 32
           {"Michée", "Mich.", "Mi"},                  // 33
           {"Nahum", "Nah.", "Na"},                    // 34
           {"Habacuc", "Hab.", "Hab"},                 // 35
           {"Sophonie", "Soph.", "Sph"},               // 36
           {"Aggée", "Agg.", "Ag"},                    // 37
           {"Zacharie", "Zach.", "Za"},                // 38
           {"Malachie", "Mal.", "Ml"},                 // 39
           {"Matthieu", "Mat.", "Mt"},                 // 40
           {"Marc", "Mc"},                             // 41
           {"Luc", "Lc"},                              // 42
           {"Jean"},                                   // 43
           {"Actes", "Ac"},                            // 44
           {"Romains", "Rom.", "Rm"},                  // 45
           {"1 Corinthiens", "1 Cor.", "1Co"},         // 46
           {"2 Corinthiens", "2 Cor.", "2Co"},         // 47
           {"Galates", "Gal.", "Ga"},                  // 48
           {"Éphésiens", "Éph.", "Éph"},               // 49
           {"Philippiens", "Phil.", "Php"},            // 50
           {"Colossiens", "Col.", "Col"},              // 51
           {"1 Thessaloniciens", "1 Thess.", "1Th"},   // 52
           {"2 Thessaloniciens", "2 Thess.", "2Th"},   // 53
           {"1 Timothée", "1 Tim.", "1Tm"},            // 54
           {"2 Timothée", "2 Tim.", "2Tm"},            // 55
           {"Tite", "Tt"},                             // 56
           {"Philémon", "Philém.", "Phm"},             // 57
           {"Hébreux", "Héb.", "Hé"},                  // 58
           {"Jacques", "Jacq.", "Jc"},                 // 59
           {"1 Pierre", "1P"},                         // 60
           {"2 Pierre", "2P"},                         // 61
           {"1 Jean", "1J"},                           // 62
           {"2 Jean", "2J"},                           // 63
           {"3 Jean", "3J"},                           // 64
           {"Jude"},                                   // 65
           {"Révélation", "Rév.", "Ré"},               // 66
       }},
      // Italian
      {"I",
       {
           {"Genesi", "Gen.", "Gen"},               // 1
           {"Esodo", "Eso.", "Eso"},                // 2
           {"Levitico", "Lev.", "Le"},              // 3
           {"Numeri", "Num.", "Nu"},                // 4
           {"Deuteronomio", "Deut.", "De"},         // 5
           {"Giosuè", "Gios.", "Gsè"},              // 6
           {"Giudici", "Giud.", "Gdc"},             // 7
           {"Rut", "Ru"},                           // 8
           {"1 Samuele", "1 Sam.", "1Sa"},          // 9
           {"2 Samuele", "2 Sam.", "2Sa"},          // 10
           {"1 Re", "1Re"},                         // 11
           {"2 Re", "2Re"},                         // 12
           {"1 Cronache", "1 Cron.", "1Cr"},        // 13
           {"2 Cronache", "2 Cron.", "2Cr"},        // 14
           {"Esdra", "Esd.", "Esd"},                // 15
           {"Neemia", "Nee.", "Ne"},                // 16
           {"Ester", "Est.", "Est"},                // 17
           {"Giobbe", "Giob.", "Gb"},               // 18
           {"Salmi", "Sal.", "Sl", "Salmo"},        // 19
           {"Proverbi", "Prov.", "Pr"},             // 20
           {"Ecclesiaste", "Eccl.", "Ec"},          // 21
           {"Cantico dei Cantici", "Cant.", "Ca"},  // 22
           {"Isaia", "Isa.", "Isa"},                // 23
           {"Geremia", "Ger.", "Ger"},              // 24
           {"Lamentazioni", "Lam.", "La"},          // 25
           {"Ezechiele", "Ezec.", "Ez"},            // 26
           {"Daniele", "Dan.", "Da"},               // 27
           {"Osea", "Os"},                          // 28
           {"Gioele", "Gioe.", "Gle"},              // 29
           {"Amos", "Am"},                          // 30
           {"Abdia", "Abd.", "Abd"},                // 31
           {"Giona", "Gna"},                        // 32
           {"Michea", "Mic.", "Mic"},               // 33
           {"Naum", "Na"},                          // 34
           {"Abacuc", "Abac.", "Aba"},              // 35
           {"Sofonia", "Sof.", "Sof"},              // 36
           {"Aggeo", "Agg.", "Ag"},                 // 37
           {"Zaccaria", "Zacc.", "Zac"},            // 38
           {"Malachia", "Mal.", "Mal"},             // 39
           {"Matteo", "Matt.", "Mt"},               // 40
           {"Marco", "Mar.", "Mr"},                 // 41
           {"Luca", "Lu"},                          // 42
           {"Giovanni", "Giov.", "Gv"},             // 43
           {"Atti", "At"},                          // 44
           {"Romani", "Rom.", "Ro"},                // 45
           {"1 Corinti", "1 Cor.", "1Co"},          // 46
           {"2 Corinti", "2 Cor.", "2Co"},          // 47
           {"Galati", "Gal.", "Gal"},               // 48
           {"Efesini", "Efes.", "Ef"},              // 49
           {"Filippesi", "Filip.", "Flp"},          // 50
           {"Colossesi", "Col.", "Col"},            // 51
           {"1 Tessalonicesi", "1 Tess.", "1Ts"},   // 52
           {"2 Tessalonicesi", "2 Tess.", "2Ts"},   // 53
           {"1 Timoteo", "1 Tim.", "1Tm"},          // 54
           {"2 Timoteo", "2 Tim.", "2Tm"},          // 55
           {"Tito", "Tit"},                         // 56
           {"Filemone", "Filem.", "Flm"},           // 57
           {"Ebrei", "Ebr.", "Eb"},                 // 58
           {"Giacomo", "Giac.", "Gc"},              // 59
           {"1 Pietro", "1 Piet.", "1Pt"},          // 60
           {"2 Pietro", "2 Piet.", "2Pt"},          // 61
           {"1 Giovanni", "1 Giov.", "1Gv"},        // 62
           {"2 Giovanni", "2 Giov.", "2Gv"},        // 63
           {"3 Giovanni", "3 Giov.", "3Gv"},        // 64
           {"Giuda", "Gda"},                        // 65
           {"Rivelazione", "Riv.", "Ri"},           // 66
       }},
      // Spanish
      {"S",
       {
           {"Génesis", "Gén.", "Gé"},                      // 1
           {"Éxodo", "Éx.", "Éx"},                         // 2
           {"Levítico", "Lev.", "Le"},                     // 3
           {"Números", "Núm.", "Nú"},                      // 4
           {"Deuteronomio", "Deut.", "Dt"},                // 5
           {"Josué", "Jos.", "Jos"},                       // 6
           {"Jueces", "Juec.", "Jue"},                     // 7
           {"Rut"},                                        // 8
           {"1 Samuel", "1 Sam.", "1Sa"},                  // 9
           {"2 Samuel", "2 Sam.", "2Sa"},                  // 10
           {"1 Reyes", "1 Rey.", "1Re"},                   // 11
           {"2 Reyes", "2 Rey.", "2Re"},                   // 12
           {"1 Crónicas", "1 Crón.", "1Cr"},               // 13
           {"2 Crónicas", "2 Crón.", "2Cr"},               // 14
           {"Esdras", "Esd.", "Esd"},                      // 15
           {"Nehemías", "Neh.", "Ne"},                     // 16
           {"Ester", "Est.", "Est"},                       // 17
           {"Job"},                                        // 18
           {"Salmos", "Sal.", "Sl", "Salmo"},              // 19
           {"Proverbios", "Prov.", "Pr"},                  // 20
           {"Eclesiastés", "Ecl.", "Ec"},                  // 21
           {"El Cantar de los Cantares", "Cant.", "Can"},  // 22
           {"Isaías", "Is.", "Is"},                        // 23
           {"Jeremías", "Jer.", "Jer"},                    // 24
           {"Lamentaciones", "Lam.", "Lam"},               // 25
           {"Ezequiel", "Ezeq.", "Eze"},                   // 26
           {"Daniel", "Dan.", "Da"},                       // 27
           {"Oseas", "Os.", "Os"},                         // 28
           {"Joel", "Joe"},                                // 29
           {"Amós", "Am"},                                 // 30
           {"Abdías", "Abd.", "Abd"},                      // 31
           {"Jonás", "Jon.", "Jon"},                       // 32
           {"Miqueas", "Miq.", "Miq"},                     // 33
           {"Nahúm", "Nah.", "Na"},                        // 34
           {"Habacuc", "Hab.", "Hab"},                     // 35
           {"Sofonías", "Sof.", "Sof"},                    // 36
           {"Ageo", "Ag"},                                 // 37
           {"Zacarías", "Zac.", "Zac"},                    // 38
           {"Malaquías", "Mal.", "Mal"},                   // 39
           {"Mateo", "Mat.", "Mt"},                        // 40
           {"Marcos", "Mar.", "Mr"},                       // 41
           {"Lucas", "Luc.", "Lu"},                        // 42
           {"Juan", "Jn"},                                 // 43
           {"Hechos", "Hech.", "Hch"},                     // 44
           {"Romanos", "Rom.", "Ro"},                      // 45
           {"1 Corintios", "1 Cor.", "1Co"},               // 46
           {"2 Corintios", "2 Cor.", "2Co"},               // 47
           {"Gálatas", "Gál.", "Gál"},                     // 48
           {"Efesios", "Efes.", "Ef"},                     // 49
           {"Filipenses", "Filip.", "Flp"},                // 50
           {"Colosenses", "Col.", "Col"},                  // 51
           {"1 Tesalonicenses", "1 Tes.", "1Te"},          // 52
           {"2 Tesalonicenses", "2 Tes.", "2Te"},          // 53
           {"1 Timoteo", "1 Tim.", "1Ti"},                 // 54
           {"2 Timoteo", "2 Tim.", "2Ti"},                 // 55
           {"Tito", "Tit"},                                // 56
           {"Filemón", "Filem.", "Flm"},                   // 57
           {"Hebreos", "Heb.", "Heb"},                     // 58
           {"Santiago", "Sant.", "Snt"},                   // 59
           {"1 Pedro", "1 Ped.", "1Pe"},                   // 60
           {"2 Pedro", "2 Ped.", "2Pe"},                   // 61
           {"1 Juan", "1Jn"},                              // 62
           {"2 Juan", "2Jn"},                              // 63
           {"3 Juan", "3Jn"},                              // 64
           {"Judas", "Jud.", "Jud"},                       // 65
           {"Apocalipsis", "Apoc.", "Ap"},                 // 66
       }},
      // Portuguese
      {"T",
       {
           {"Gênesis", "Gên.", "Gên"},              // 1
           {"Êxodo", "Êxo.", "Êx"},                 // 2
           {"Levítico", "Lev.", "Le"},              // 3
           {"Números", "Núm.", "Núm"},              // 4
           {"Deuteronômio", "Deut.", "De"},         // 5
           {"Josué", "Jos.", "Jos"},                // 6
           {"Juízes", "Juí.", "Jz"},                // 7
           {"Rute", "Ru"},                          // 8
           {"1 Samuel", "1 Sam.", "1Sa"},           // 9
           {"2 Samuel", "2 Sam.", "2Sa"},           // 10
           {"1 Reis", "1Rs"},                       // 11
           {"2 Reis", "2Rs"},                       // 12
           {"1 Crônicas", "1 Crô.", "1Cr"},         // 13
           {"2 Crônicas", "2 Crô.", "2Cr"},         // 14
           {"Esdras", "Esd.", "Esd"},               // 15
           {"Neemias", "Nee.", "Ne"},               // 16
           {"Ester", "Est"},                        // 17
           {"Jó"},                                  // 18
           {"Salmos", "Sal.", "Sal", "Salmo"},      // 19
           {"Provérbios", "Pro.", "Pr"},            // 20
           {"Eclesiastes", "Ecl.", "Ec"},           // 21
           {"Cântico de Salomão", "Cân.", "Cân"},   // 22
           {"Isaías", "Isa.", "Is"},                // 23
           {"Jeremias", "Jer.", "Je"},              // 24
           {"Lamentações", "Lam.", "La"},           // 25
           {"Ezequiel", "Eze.", "Ez"},              // 26
           {"Daniel", "Dan.", "Da"},                // 27
           {"Oseias", "Ose.", "Os"},                // 28
           {"Joel", "Jl"},                          // 29
           {"Amós", "Am"},                          // 30
           {"Obadias", "Obd.", "Ob"},               // 31
           {"Jonas", "Jon"},                        // 32
           {"Miqueias", "Miq.", "Miq"},             // 33
           {"Naum", "Na"},                          // 34
           {"Habacuque", "Hab.", "Hab"},            // 35
           {"Sofonias", "Sof.", "Sof"},             // 36
           {"Ageu", "Ag"},                          // 37
           {"Zacarias", "Zac.", "Za"},              // 38
           {"Malaquias", "Mal.", "Mal"},            // 39
           {"Mateus", "Mat.", "Mt"},                // 40
           {"Marcos", "Mar.", "Mr"},                // 41
           {"Lucas", "Luc.", "Lu"},                 // 42
           {"João", "Jo"},                          // 43
           {"Atos", "At"},                          // 44
           {"Romanos", "Rom.", "Ro"},               // 45
           {"1 Coríntios", "1 Cor.", "1Co"},        // 46
           {"2 Coríntios", "2 Cor.", "2Co"},        // 47
           {"Gálatas", "Gál.", "Gál"},              // 48
           {"Efésios", "Efé.", "Ef"},               // 49
           {"Filipenses", "Fil.", "Fil"},           // 50
           {"Colossenses", "Col.", "Col"},          // 51
           {"1 Tessalonicenses", "1 Tes.", "1Te"},  // 52
           {"2 Tessalonicenses", "2 Tes.", "2Te"},  // 53
           {"1 Timóteo", "1 Tim.", "1Ti"},          // 54
           {"2 Timóteo", "2 Tim.", "2Ti"},          // 55
           {"Tito", "Tit"},                         // 56
           {"Filêmon", "Filêm.", "Flm"},            // 57
           {"Hebreus", "Heb.", "He"},               // 58
           {"Tiago", "Tia.", "Tg"},                 // 59
           {"1 Pedro", "1 Ped.", "1Pe"},            // 60
           {"2 Pedro", "2 Ped.", "2Pe"},            // 61
           {"1 João", "1Jo"},                       // 62
           {"2 João", "2Jo"},                       // 63
           {"3 João", "3Jo"},                       // 64
           {"Judas", "Ju"},                         // 65
           {"Apocalipse", "Apo.", "Ap"},            // 66
       }},
      // Dutch
      {"O",
       {
           {"Genesis", "Gen.", "Ge"},                  // 1
           {"Exodus", "Ex.", "Ex"},                    // 2
           {"Leviticus", "Lev.", "Le"},                // 3
           {"Numeri", "Num.", "Nu"},                   // 4
           {"Deuteronomium", "Deut.", "De"},           // 5
           {"Jozua", "Joz.", "Joz"},                   // 6
           {"Rechters", "Recht.", "Re"},               // 7
           {"Ruth", "Ru"},                             // 8
           {"1 Samuël", "1 Sam.", "1Sa"},              // 9
           {"2 Samuël", "2 Sam.", "2Sa"},              // 10
           {"1 Koningen", "1 Kon.", "1Kon"},           // 11
           {"2 Koningen", "2 Kon.", "2Kon"},           // 12
           {"1 Kronieken", "1 Kron.", "1Kr"},          // 13
           {"2 Kronieken", "2 Kron.", "2Kr"},          // 14
           {"Ezra", "Ezr"},                            // 15
           {"Nehemia", "Neh.", "Ne"},                  // 16
           {"Esther", "Esth.", "Es"},                  // 17
           {"Job"},                                    // 18
           {"Psalmen", "Ps.", "Ps", "Psalm"},          // 19
           {"Spreuken", "Spr.", "Sp"},                 // 20
           {"Prediker", "Pred.", "Pr"},                // 21
           {"Hooglied", "Hoogl.", "Hgl"},              // 22
           {"Jesaja", "Jes.", "Jes"},                  // 23
           {"Jeremia", "Jer.", "Jer"},                 // 24
           {"Klaagliederen", "Klaagl.", "Klg"},        // 25
           {"Ezechiël", "Ezech.", "Ez"},               // 26
           {"Daniël", "Dan.", "Da"},                   // 27
           {"Hosea", "Hos.", "Ho"},                    // 28
           {"Joël", "Joë"},                            // 29
           {"Amos", "Am"},                             // 30
           {"Obadja", "Obad.", "Ob"},                  // 31
           {"Jona", "Jon"},                            // 32
           {"Micha", "Mi"},                            // 33
           {"Nahum", "Nah.", "Na"},                    // 34
           {"Habakuk", "Hab.", "Hab"},                 // 35
           {"Zefanja", "Zef.", "Ze"},                  // 36
           {"Haggaï", "Hag.", "Hag"},                  // 37
           {"Zacharia", "Zach.", "Za"},                // 38
           {"Maleachi", "Mal.", "Mal"},                // 39
           {"Mattheüs", "Matth.", "Mt"},               // 40
           {"Markus", "Mark.", "Mr"},                  // 41
           {"Lukas", "Luk.", "Lu"},                    // 42
           {"Johannes", "Joh.", "Jo"},                 // 43
           {"Handelingen", "Hand.", "Han"},            // 44
           {"Romeinen", "Rom.", "Ro"},                 // 45
           {"1 Korinthiërs", "1 Kor.", "1Kor"},        // 46
           {"2 Korinthiërs", "2 Kor.", "2Kor"},        // 47
           {"Galaten", "Gal.", "Ga"},                  // 48
           {"Efeziërs", "Ef.", "Ef"},                  // 49
           {"Filippenzen", "Fil.", "Fil"},             // 50
           {"Kolossenzen", "Kol.", "Kol"},             // 51
           {"1 Thessalonicenzen", "1 Thess.", "1Th"},  // 52
           {"2 Thessalonicenzen", "2 Thess.", "2Th"},  // 53
           {"1 Timotheüs", "1 Tim.", "1Ti"},           // 54
           {"2 Timotheüs", "2 Tim.", "2Ti"},           // 55
           {"Titus", "Tit.", "Tit"},                   // 56
           {"Filemon", "Filem.", "Flm"},               // 57
           {"Hebreeën", "Hebr.", "Heb"},               // 58
           {"Jakobus", "Jak.", "Jak"},                 // 59
           {"1 Petrus", "1 Petr.", "1Pe"},             // 60
           {"2 Petrus", "2 Petr.", "2Pe"},             // 61
           {"1 Johannes", "1 Joh.", "1Jo"},            // 62
           {"2 Johannes", "2 Joh.", "2Jo"},            // 63
           {"3 Johannes", "3 Joh.", "3Jo"},            // 64
           {"Judas", "Jud.", "Ju"},                    // 65
           {"Openbaring", "Openb.", "Opb"},            // 66
       }},
  };
}

}  // namespace

// The transparent comparator std::less<> lets a caller use find() with a std::string_view or a
// literal without first building a std::string. A code that isn't in the map makes find() return
// end(), which must be checked before use. Iteration follows key order, so it visits E, F, I, O,
// S, T, X and not the order in which the languages are written above. Since the function is
// noexcept, running out of memory while the table is built ends the program through std::terminate
// instead of reaching the caller as an exception.
const std::map<std::string, BookTable, std::less<>>& names() noexcept {
  // The initializer runs when control first reaches this line, so the table is ready even if
  // another static object's constructor asks for it during start-up. The table is destroyed at
  // program exit, in reverse order of construction. A static object whose construction finished
  // before this table was built is therefore destroyed after it, and its destructor must not use
  // the names. The const matters as much as the static: with no later insertion or removal,
  // references and iterators into the map and its vectors stay valid for as long as the table
  // exists.
  static const auto table = makeNames();
  // Callers should bind the result to a reference. A plain auto variable would copy the whole map,
  // with 7 x 66 = 462 name lists and their strings. Row access is by position, so book 19 under
  // "E" is at index 18 and its names run "Psalms", "Ps.", "Ps", "Psalm". Name lists differ in
  // length: {"Ruth", "Ru"} has no form with a full stop and {"Job"} has just the full name, so
  // index 0 can be relied on, while a higher index needs a check against size().
  return table;
}

}  // namespace orsolin::BibleBooks
