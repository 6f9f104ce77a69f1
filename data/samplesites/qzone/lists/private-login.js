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
			"id" : "V13riji",
			"lastuploadtime" : 1369440000,
			"name" : "ÀΩ»À»’º«",
			"order" : 0,
			"pre" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/riji\/cover.png",
			"priv" : 1,
			"pypriv" : 1,
			"total" : 1,
			"viewtype" : 0
		}
	],
	"albumsInUser" : 1
}
});