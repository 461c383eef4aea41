<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>orvane::gui::CompileTab</name>
    <message>
        <source>Top edge latitude</source>
        <translation>Широта верхнего края</translation>
    </message>
    <message>
        <source>Left edge longitude</source>
        <translation>Долгота левого края</translation>
    </message>
    <message>
        <source>Bottom edge latitude</source>
        <translation>Широта нижнего края</translation>
    </message>
    <message>
        <source>Right edge longitude</source>
        <translation>Долгота правого края</translation>
    </message>
    <message>
        <source>Add the region to the compile list</source>
        <translation>Добавить область в список сборки</translation>
    </message>
    <message>
        <source>Delete the selected region</source>
        <translation>Удалить выбранную область</translation>
    </message>
    <message>
        <source>Save the compile list</source>
        <translation>Сохранить список сборки</translation>
    </message>
    <message>
        <source>Load a compile list</source>
        <translation>Загрузить список сборки</translation>
    </message>
    <message>
        <source>Compile list</source>
        <translation>Список сборки</translation>
    </message>
</context>
<context>
    <name>orvane::gui::ConverterPage</name>
    <message>
        <source>Horizontal correction dX</source>
        <translation>Поправка по горизонтали dX</translation>
    </message>
    <message>
        <source>Vertical correction dY</source>
        <translation>Поправка по вертикали dY</translation>
    </message>
    <message>
        <source>Compressed map image tile %1 kb</source>
        <translation>Сжатый блок карты, %1 КБ</translation>
    </message>
</context>
<context>
    <name>orvane::gui::MainWindow</name>
    <message>
        <source>Open a map to convert</source>
        <translation>Открыть карту для конвертирования</translation>
    </message>
    <message>
        <source>Convert a map into the GoogleMV cache</source>
        <translation>Конвертировать карту в кэш GoogleMV</translation>
    </message>
    <message>
        <source>Assemble maps into one</source>
        <translation>Собрать несколько карт в одну</translation>
    </message>
    <message>
        <source>Make an OziExplorer calibration for a GeoTIFF map</source>
        <translation>Создать привязку OziExplorer для карты GeoTIFF</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Load a map to view on the Map page</source>
        <translation>Загрузить карту для просмотра на странице «Карта»</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Загружено</translation>
    </message>
    <message>
        <source>Megabytes downloaded</source>
        <translation>Загружено мегабайт</translation>
    </message>
    <message>
        <source>Memory used</source>
        <translation>Занято памяти</translation>
    </message>
    <message>
        <source>Megabytes of memory used</source>
        <translation>Занято памяти, мегабайт</translation>
    </message>
    <message>
        <source>Tiles in memory</source>
        <translation>Блоков в памяти</translation>
    </message>
    <message>
        <source>Pointer latitude</source>
        <translation>Широта под указателем</translation>
    </message>
    <message>
        <source>Pointer longitude</source>
        <translation>Долгота под указателем</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
</context>
<context>
    <name>orvane::gui::MapPage</name>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Map level</source>
        <translation>Уровень масштаба</translation>
    </message>
    <message>
        <source>Map layer</source>
        <translation>Слой карты</translation>
    </message>
    <message>
        <source>Reload the tiles on screen</source>
        <translation>Загрузить заново блоки на экране</translation>
    </message>
    <message>
        <source>Coordinate format</source>
        <translation>Формат координат</translation>
    </message>
    <message>
        <source>Coordinate datum</source>
        <translation>Датум координат</translation>
    </message>
</context>
<context>
    <name>orvane::gui::VistrelTab</name>
    <message>
        <source>Vistrel users</source>
        <translation>Пользователи Vistrel</translation>
    </message>
</context>
</TS>
