_Callback(
{
	"code" : 0,
	"subcode" : 0,
	"message" : "",
	"default" : 0,
	"data" : 
{
	"albumListModeSort" : [
		{
			"allowAccess" : 1,
			"createtime" : 1369440000,
			"desc" : "",
			"id" : "V13xihu",
			"lastuploadtime" : 1369440000,
			"name" : "西湖游记",
			"order" : 0,
			"pre" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/cover.png",
			"priv" : 1,
			"pypriv" : 1,
			"total" : 3,
			"viewtype" : 0
		},
		{
			"allowAccess" : 1,
			"createtime" : 1369440000,
			"desc" : "",
			"id" : "V13chunjie",
			"lastuploadtime" : 1369440000,
			"name" : "春节",
			"order" : 0,
			"pre" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/chunjie\/cover.png",
			"priv" : 1,
			"pypriv" : 1,
			"total" : 2,
			"viewtype" : 0
		},
		{
			"allowAccess" : 1,
			"createtime" : 1369440000,
			"desc" : "",
			"id" : "V13kong",
			"lastuploadtime" : 1369440000,
			"name" : "空相册",
			"order" : 0,
			"pre" : "",
			"priv" : 1,
			"pypriv" : 1,
			"total" : 0,
			"viewtype" : 0
		},
		{
			"allowAccess" : 1,
			"createtime" : 1369440000,
			"desc" : "",
			"id" : "V13noname",
			"lastuploadtime" : 1369440000,
			"name" : "",
			"order" : 0,
			"pre" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/cover.png",
			"priv" : 1,
			"pypriv" : 1,
			"total" : 1,
			"viewtype" : 0
		},
		{
			"allowAccess" : 1,
			"createtime" : 1369440000,
			"desc" : "",
			"id" : "V13mima",
			"lastuploadtime" : 1369440000,
			"name" : "密码相册",
			"order" : 0,
			"pre" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/mima\/cover.png",
			"priv" : 5,
			"pypriv" : 5,
			"total" : 2,
			"viewtype" : 0
		}
	],
	"albumsInUser" : 5
}
});