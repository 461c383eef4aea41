<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CoreText</name>
    <message>
        <source> - use correction mode to get this values (or just leave it 0)</source>
        <translation> - получите эти значения в режиме корректировки (или оставьте 0)</translation>
    </message>
    <message>
        <source> Bottom right corner </source>
        <translation> Правый нижний угол </translation>
    </message>
    <message>
        <source> Info </source>
        <translation> Сведения </translation>
    </message>
    <message>
        <source> Map compile status </source>
        <translation> Ход сборки карты </translation>
    </message>
    <message>
        <source> Map fit </source>
        <translation> Подгонка карты </translation>
    </message>
    <message>
        <source> Settings (final map quality and file size depend on its) </source>
        <translation> Настройки (от них зависят качество и размер итоговой карты) </translation>
    </message>
    <message>
        <source> Top left corner coordinates </source>
        <translation> Координаты левого верхнего угла </translation>
    </message>
    <message>
        <source>&amp;Assemble</source>
        <translation>&amp;Собрать</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message>
        <source>&amp;Remove selected</source>
        <translation>&amp;Убрать выбранные</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>About program</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Add &amp;files...</source>
        <translation>Добавить &amp;файлы...</translation>
    </message>
    <message>
        <source>COM port</source>
        <translation>Последовательный порт</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Compile</source>
        <translation>Сборка</translation>
    </message>
    <message>
        <source>Compile map...</source>
        <translation>Собрать карту...</translation>
    </message>
    <message>
        <source>Compressed map image</source>
        <translation>Сжатое изображение карты</translation>
    </message>
    <message>
        <source>Connect Vistrel</source>
        <translation>Подключить Vistrel</translation>
    </message>
    <message>
        <source>Convertor</source>
        <translation>Конвертер</translation>
    </message>
    <message>
        <source>Downloaded, Mb:</source>
        <translation>Загружено, МБ:</translation>
    </message>
    <message>
        <source>Exit application</source>
        <translation>Выход из программы</translation>
    </message>
    <message>
        <source>Extreme memory usage!</source>
        <translation>Очень большой расход памяти!</translation>
    </message>
    <message>
        <source>FillInside</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>GPS On/Off</source>
        <translation>GPS вкл./выкл.</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Оттенки серого</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Сетка</translation>
    </message>
    <message>
        <source>Ignore border</source>
        <translation>Пропустить края</translation>
    </message>
    <message>
        <source>Import Orvane map...</source>
        <translation>Импорт карты Orvane...</translation>
    </message>
    <message>
        <source>Import OziExplorer map...</source>
        <translation>Импорт карты OziExplorer...</translation>
    </message>
    <message>
        <source>JPEG compression</source>
        <translation>Сжатие JPEG</translation>
    </message>
    <message>
        <source>Last update</source>
        <translation>Последнее обновление</translation>
    </message>
    <message>
        <source>Lat</source>
        <translation>Шир.</translation>
    </message>
    <message>
        <source>Leave tmp tiles</source>
        <translation>Оставить врем. блоки</translation>
    </message>
    <message>
        <source>Levels of scaling to smaller size</source>
        <translation>Уровни уменьшенного масштаба</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>Lon</source>
        <translation>Долг.</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Map region boundaries</source>
        <translation>Границы области карты</translation>
    </message>
    <message>
        <source>Map zoom</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Mb</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>Mem used, Mb:</source>
        <translation>Память, МБ:</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message>
        <source>Orig</source>
        <translation>Исх.</translation>
    </message>
    <message>
        <source>Orig/32</source>
        <translation>Исх./32</translation>
    </message>
    <message>
        <source>Original map image tile</source>
        <translation>Блок исходной карты</translation>
    </message>
    <message>
        <source>PNG format</source>
        <translation>Формат PNG</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Pause at build</source>
        <translation>Пауза перед сборкой</translation>
    </message>
    <message>
        <source>Preparing mobile map file... please, wait</source>
        <translation>Подготовка файла карты... подождите, пожалуйста</translation>
    </message>
    <message>
        <source>Proxy pasw</source>
        <translation>Пароль прокси</translation>
    </message>
    <message>
        <source>Proxy port</source>
        <translation>Порт прокси</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Прокси-сервер</translation>
    </message>
    <message>
        <source>Proxy user</source>
        <translation>Пользователь прокси</translation>
    </message>
    <message>
        <source>R</source>
        <translation>О</translation>
    </message>
    <message>
        <source>Recomended values range</source>
        <translation>Рекомендуемый диапазон значений</translation>
    </message>
    <message>
        <source>Resulting map dimension:</source>
        <translation>Размер итоговой карты:</translation>
    </message>
    <message>
        <source>Resulting map tile count:</source>
        <translation>Число блоков итоговой карты:</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Шкала</translation>
    </message>
    <message>
        <source>Secret</source>
        <translation>Секрет</translation>
    </message>
    <message>
        <source>Select files to assemble</source>
        <translation>Выберите файлы для сборки</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>Последовательный порт</translation>
    </message>
    <message>
        <source>Set on map</source>
        <translation>Указать на карте</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Tiles</source>
        <translation>Блоки</translation>
    </message>
    <message>
        <source>Tiles in mem:downloaded</source>
        <translation>Блоков в памяти:загружено</translation>
    </message>
    <message>
        <source>Tiles to download:</source>
        <translation>Блоков к загрузке:</translation>
    </message>
    <message>
        <source>Used datum:</source>
        <translation>Использован датум:</translation>
    </message>
    <message>
        <source>Visit our site for more information</source>
        <translation>Подробности — на нашем сайте</translation>
    </message>
    <message>
        <source>When map tiles coincide (in the same level)<byte value="xd"/>
tile from first file (higher in the list) are being used</source>
        <translation>Где блоки карт совпадают (на одном уровне),<byte value="xd"/>
берётся блок из первого файла (выше в списке)</translation>
    </message>
    <message>
        <source>You may get secret part at site in Balance section</source>
        <translation>Секретную часть можно получить на сайте в разделе «Баланс»</translation>
    </message>
    <message>
        <source>to even smaller size</source>
        <translation>к ещё меньшему масштабу</translation>
    </message>
    <message>
        <source>to greater size</source>
        <translation>к большему масштабу</translation>
    </message>
    <message>
        <source>to smaller size (GoogleMV)</source>
        <translation>к меньшему масштабу (GoogleMV)</translation>
    </message>
    <message>
        <source>Refresh cached tiles older than</source>
        <translation>Обновлять блоки кэша старше</translation>
    </message>
    <message>
        <source>never</source>
        <translation>никогда</translation>
    </message>
    <message>
        <source> days</source>
        <translation> дн.</translation>
    </message>
</context>
</TS>
